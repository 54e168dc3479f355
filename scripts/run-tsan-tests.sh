#!/usr/bin/env bash
# The application model's tests, and the platform's threaded suites (the
# single-instance guard, the settings store, the Trash and the termination
# signals), under ThreadSanitizer, in a build folder of their own
# (build-tsan), halting on the first report. Qt, GLib and libdbus are not
# instrumented; app/model/tests/tsan.supp keeps their own threads out of the
# reports (see the comments there).
set -euo pipefail
cd "$(dirname "$0")/.."
# Compiler cache entries name the sources relative to the checkout, so a
# fresh clone in another folder (CI's) finds those of an earlier build.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR=1
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Release -DDORVANE_BUILD_TESTS=ON \
  -DDORVANE_SANITIZE_THREAD=ON "$@"
cmake --build build-tsan --target model_tests platform_tests trash_tests
export QT_QPA_PLATFORM=offscreen
export TSAN_OPTIONS="halt_on_error=1 die_after_fork=0 second_deadlock_stack=1 suppressions=$PWD/app/model/tests/tsan.supp"
cd build-tsan
ctest -L model --output-on-failure --parallel "$(nproc)" --timeout 900
ctest -R '^(SingleInstance|SettingsStore|SettingsFile|TrashManager|TrashItem|TrashFolderAccess|LastTrashAction|FreedesktopTrash|TerminationSignals)[A-Za-z]*\.' \
  --output-on-failure --parallel "$(nproc)" --timeout 900
