#!/usr/bin/env bash
# Walk speed beside find: builds a tree of 200,000 files once (2,000 folders
# of 100 empty files, in 20 top folders), warms the cache, then reports files
# per second for `find -printf '%s\n'` (best of 5) and for the Google
# Benchmark walk benchmarks (DirectoryWalker with and without its helper
# threads, and std::filesystem's recursive_directory_iterator) over the same
# tree.
#
#   WALK_TREE   where the tree lives (default $TMPDIR/dorvane-walk-tree; kept between runs)
#   WALK_BENCH  the benchmark program (default build/bench/walk_bench; built with
#               -DDORVANE_BUILD_BENCH=ON)
set -euo pipefail
cd "$(dirname "$0")/.."

tree=${WALK_TREE:-${TMPDIR:-/tmp}/dorvane-walk-tree}
bench=${WALK_BENCH:-build/bench/walk_bench}
[ -x "$bench" ] || { echo "No benchmark program at $bench (configure with -DDORVANE_BUILD_BENCH=ON)" >&2; exit 1; }

if [ ! -f "$tree/.complete" ]; then
  echo "Building 200,000 files in $tree ..."
  rm -rf "$tree"
  for a in $(seq -w 0 19); do
    for b in $(seq -w 0 99); do
      mkdir -p "$tree/top$a/sub$b"
      (cd "$tree/top$a/sub$b" && touch f{000..099})
    done
  done
  touch "$tree/.complete"
fi

files=$(find "$tree" -type f ! -name .complete | wc -l)
find "$tree" -printf '%s\n' >/dev/null  # warm the cache

best=""
for _ in 1 2 3 4 5; do
  start=$(date +%s%N)
  find "$tree" -printf '%s\n' >/dev/null
  elapsed=$(($(date +%s%N) - start))
  if [ -z "$best" ] || [ "$elapsed" -lt "$best" ]; then best=$elapsed; fi
done
find_rate=$(awk -v n="$files" -v ns="$best" 'BEGIN { printf "%.0f", n / (ns / 1e9) }')

results=$(DORVANE_WALK_TREE="$tree" "$bench" --benchmark_format=csv --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true 2>/dev/null | grep '_median')

printf '%-34s %14s %10s\n' "walk of $files files (warm)" "files/s" "vs find"
printf '%-34s %14s %10s\n' "find -printf '%s\n'" "$find_rate" "1.00"
echo "$results" | awk -F, -v f="$find_rate" '{
  name = $1; gsub(/"/, "", name); sub(/\/real_time_median/, "", name); sub(/^BM_/, "", name)
  rate = $7; printf "%-34s %14.0f %10.2f\n", name, rate, f / rate }'
