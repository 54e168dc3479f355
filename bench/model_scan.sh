#!/usr/bin/env bash
# A headless scan through the application model beside the same work called
# directly (enumerate into the candidate spool, read it back, run the
# pipeline), on the seeded 200,000-file corpus of make_corpus ("small").
# Prints each run and the medians: the direct time, the model's time until
# its finish step, the finish step, the longest other main-thread stall, and
# the ratio of the two times (the goal: at most 1.05).
#
#   bench/model_scan.sh [RUNS]      (default 3)
#
# Environment:
#   DORVANE_BENCH_DIR    where the corpus is written (default: a new folder in
#                        $TMPDIR, deleted on exit; an existing corpus there is reused)
#   DORVANE_BENCH_SCALE  multiplies the corpus file count (default 1)
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-3}
scale=${DORVANE_BENCH_SCALE:-1}

if [ ! -x build/bench/model_scan_driver ] || [ ! -x build/bench/make_corpus ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DDORVANE_BUILD_BENCH=ON >/dev/null
  cmake --build build --target model_scan_driver make_corpus
fi

if [ -n "${DORVANE_BENCH_DIR:-}" ]; then
  base=$DORVANE_BENCH_DIR
  mkdir -p "$base"
else
  base=$(mktemp -d "${TMPDIR:-/tmp}/dorvane-model-bench.XXXXXX")
  trap 'rm -rf "$base"' EXIT
fi
corpus=$base/small-$scale
if [ ! -f "$corpus/.complete" ]; then
  echo "Writing the corpus to $corpus ..." >&2
  rm -rf "$corpus"
  build/bench/make_corpus small "$corpus" "$scale"
  touch "$corpus/.complete"
fi

QT_QPA_PLATFORM=offscreen build/bench/model_scan_driver "$corpus" "$runs"
