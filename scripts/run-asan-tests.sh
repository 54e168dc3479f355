#!/usr/bin/env bash
# Every test under AddressSanitizer and UndefinedBehaviorSanitizer, in a build
# folder of its own (build-asan), halting on the first report. Qt, GLib and
# libdbus are not instrumented. A report ends its process with a failure.
# AddressSanitizer's reports, from a test or from a program a test starts, are
# also written to build-asan/sanitizer-reports/ and fail the run whatever the
# test's own verdict; GCC 12's UndefinedBehaviorSanitizer writes its reports
# to standard error whatever log_path says, so they show in the test's output.
set -euo pipefail
cd "$(dirname "$0")/.."
# Compiler cache entries name the sources relative to the checkout, so a
# fresh clone in another folder (CI's) finds those of an earlier build.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR=1
scripts/install-deps.sh
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Release -DDORVANE_BUILD_TESTS=ON \
  -DDORVANE_SANITIZE=ON -DDORVANE_BUILD_BENCH=OFF "$@"
cmake --build build-asan

reports="$PWD/build-asan/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
export QT_QPA_PLATFORM=offscreen
# detect_leaks=0: LeakSanitizer lists at exit what the uninstrumented
# libraries keep for the life of a process (fontconfig's caches, for one, seen
# here with a stack wholly inside libfontconfig and without symbols); their
# suppression would be a list of whole libraries kept up to date by hand.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=0:abort_on_error=0:log_path=$reports/asan"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

status=0
(cd build-asan && ctest --output-on-failure --parallel "$(nproc)" --timeout 900) || status=$?
shopt -s nullglob
found=("$reports"/*)
if ((${#found[@]})); then
  for report in "${found[@]}"; do
    echo "==== $report"
    cat "$report"
  done
  echo "sanitizer reports: ${#found[@]}" >&2
  exit 1
fi
exit "$status"
