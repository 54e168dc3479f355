#!/usr/bin/env bash
# The one list of what the project needs on Debian 12. Installs only what is
# missing; safe to run again. Run as root (or with sudo available).
#   --bench  also the duplicate finders and the timer that bench/compare.sh
#            runs beside ours
set -euo pipefail
cd "$(dirname "$0")/.."
bench=0
for arg in "$@"; do
  case $arg in
    --bench) bench=1 ;;
    *) echo "unknown option: $arg" >&2; exit 2 ;;
  esac
done

packages=(
  build-essential cmake ninja-build pkg-config ccache
  libssl-dev nlohmann-json3-dev
  qt6-base-dev qt6-base-dev-tools libqt6dbus6 libqt6sql6 libgl-dev
  qt6-svg-dev libqt6svg6 qt6-pdf-dev adwaita-icon-theme fonts-dejavu-core
  fonts-symbola  # the control pictures (such as U+240A) a name shows for its control characters
  libtomlplusplus-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth tzdata imagemagick
  bindfs xfsprogs e2fsprogs  # FUSE, XFS and ext4 volumes for the Trash tests of volumes mounted in turn at one place
  sshfs openssh-sftp-server  # a FUSE volume that refuses RENAME_NOREPLACE, over a local sftp-server (no network)
  locales
  dbus-daemon
)
# Node.js and npm for the MCP SDK client test; a machine that already has
# Node.js (from any source) keeps it.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)
if ((bench)); then
  packages+=(jdupes rdfind fdupes rmlint time)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A comma-decimal locale, so tests can show that no number follows the locale.
if ! locale -a 2>/dev/null | grep -qx 'de_DE.utf8'; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi

# npm packages, pinned by their lock files.
for dir in mcp-server/tests/e2e; do
  if [ -f "$dir/package-lock.json" ]; then
    stamp="$dir/node_modules/.lock-stamp"
    if [ ! -f "$stamp" ] || ! cmp -s "$dir/package-lock.json" "$stamp"; then
      (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
      cp "$dir/package-lock.json" "$stamp"
    fi
  fi
done
