#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
if [ -x build/app/dorvane-files ]; then
  # Without a display (a server, a container) the window opens on a virtual one.
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    exec xvfb-run -a build/app/dorvane-files "$@"
  fi
  exec build/app/dorvane-files "$@"
elif [ -x build/mcp-server/dorvane-mcp-server ]; then
  exec build/mcp-server/dorvane-mcp-server --self-test
else
  echo "Built:"
  find build -maxdepth 3 -type f \( -name '*.a' -o -perm -u+x \) -newer CMakeLists.txt \
    ! -path '*/CMakeFiles/*' | sort
fi
