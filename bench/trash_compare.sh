#!/usr/bin/env bash
# The undo of a large Trash run under two revisions: builds trash_bench
# (bench/TrashMoveBenchmark.cpp of this checkout, the same file for both)
# against each revision, then runs `trash_bench undo` alternately, N times
# each, printing each run's undo time and record size and each revision's
# median.
#
#   bench/trash_compare.sh REV_A REV_B [N]     (N defaults to 5)
#
#   TRASH_COMPARE_WORK   where each revision's sources and build folder go
#                        (default $TMPDIR/dorvane-trash-compare; kept, so
#                        that a second comparison rebuilds nothing)
#   TRASH_COMPARE_FILES  files in the run (default 20000)
#   TRASH_COMPARE_UNDER  where each run's scratch folder goes (default /dev/shm)
#   TRASH_COMPARE_JOBS   parallel compile jobs (default 3)
set -euo pipefail
cd "$(dirname "$0")/.."

[ $# -ge 2 ] || { echo "usage: $0 REV_A REV_B [N]" >&2; exit 2; }
runs=${3:-5}
work=${TRASH_COMPARE_WORK:-${TMPDIR:-/tmp}/dorvane-trash-compare}
files=${TRASH_COMPARE_FILES:-20000}
under=${TRASH_COMPARE_UNDER:-/dev/shm}
jobs=${TRASH_COMPARE_JOBS:-3}
driver=$PWD/bench/TrashMoveBenchmark.cpp

# The driver's target, for a revision whose bench/CMakeLists.txt lacks it.
target_block='
if(TARGET dorvane_platform AND NOT TARGET trash_bench)
  add_executable(trash_bench TrashMoveBenchmark.cpp)
  target_link_libraries(trash_bench PRIVATE dorvane_platform)
endif()'

# Exports `rev` (a commit) into its own folder and builds trash_bench there
# (Release, that target only); prints the program's path.
build_revision() {
  local commit=$1 folder="$work/${1:0:12}"
  if [ ! -f "$folder/src/CMakeLists.txt" ]; then
    rm -rf "$folder/src"
    mkdir -p "$folder/src" && git archive "$commit" | tar -x -C "$folder/src" || return 1
  fi
  cp "$driver" "$folder/src/bench/TrashMoveBenchmark.cpp" || return 1
  grep -q 'trash_bench' "$folder/src/bench/CMakeLists.txt" || echo "$target_block" >>"$folder/src/bench/CMakeLists.txt"
  export CCACHE_BASEDIR="$folder/src" CCACHE_NOHASHDIR=1
  cmake -S "$folder/src" -B "$folder/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DDORVANE_BUILD_BENCH=ON -DDORVANE_BUILD_TESTS=OFF >"$folder/configure.log" 2>&1 ||
    { cat "$folder/configure.log" >&2; return 1; }
  cmake --build "$folder/build" --target trash_bench --parallel "$jobs" >"$folder/build.log" 2>&1 ||
    { tail -40 "$folder/build.log" >&2; return 1; }
  echo "$folder/build/bench/trash_bench"
}

revs=("$1" "$2")
commits=() programs=()
for rev in "${revs[@]}"; do
  commit=$(git rev-parse --verify "$rev^{commit}")
  echo "Building trash_bench at $rev (${commit:0:12}) in $work/${commit:0:12} ..." >&2
  program=$(build_revision "$commit") || exit 1
  commits+=("$commit")
  programs+=("$program")
done

results=$(mktemp)
trap 'rm -f "$results"' EXIT
printf '%-14s %-12s %4s %12s %14s %10s\n' revision commit run restore_s record_bytes restored
for ((run = 1; run <= runs; ++run)); do
  for i in 0 1; do
    # A run that put back fewer than all still prints its line (restored).
    line=$("${programs[$i]}" undo --files "$files" --under "$under") || true
    restore=$(sed -n 's/.* restore_s=\([^ ]*\).*/\1/p' <<<"$line")
    bytes=$(sed -n 's/.* record_bytes=\([^ ]*\).*/\1/p' <<<"$line")
    restored=$(sed -n 's/.* restored=\([^ ]*\).*/\1/p' <<<"$line")
    printf '%-14s %-12s %4d %12s %14s %10s\n' "${revs[$i]}" "${commits[$i]:0:12}" "$run" "$restore" "$bytes" "$restored"
    echo "$i $restore" >>"$results"
  done
done
for i in 0 1; do
  median=$(awk -v i="$i" '$1 == i { print $2 }' "$results" | sort -g |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
  echo "${revs[$i]} (${commits[$i]:0:12}): median undo of $files files ${median} s over $runs runs"
done
