#!/usr/bin/env bash
# One scan of DIR through the desktop program's model, as the window starts
# it (headless: bench/model_scan_driver with one model run and nothing else),
# for compare.sh to time whole runs and their peak memory beside the
# companion's scan.
#   bench/desktop_scan.sh DIR
set -euo pipefail
driver=${DORVANE_MODEL_SCAN_DRIVER:-$(cd "$(dirname "$0")/.." && pwd)/build/bench/model_scan_driver}
QT_QPA_PLATFORM=offscreen exec "$driver" "$1" 1 model
