#!/usr/bin/env bash
# Times whole duplicate scans of generated corpora: the companion server's
# scan tool (one call through bench/mcp_scan.sh) beside jdupes, rdfind, fdupes
# and rmlint (each skipped when not installed; scripts/install-deps.sh --bench
# installs them), with a warm page cache and, where this machine lets us drop
# caches, a cold one. rmlint writes its summary to standard output: given a
# path such as /dev/null it replaces that file with a regular one. Prints the
# median wall time, processor time (user + system) and peak memory of each
# tool and our ratio to each.
#
#   bench/compare.sh [small] [mixed] [large] [million]  (default: the first three)
#
# Environment:
#   DORVANE_BENCH_SCALE  multiplies the corpus file counts (default 1: about
#                        200,000 files / 6.6 GB, 16,000 files / 12 GB, 40 files / 9 GB,
#                        1,000,000 files / 2 GB)
#   DORVANE_BENCH_RUNS   timed runs per tool and cache state (default 3)
#   DORVANE_BENCH_DIR    where corpora are written (default: a new folder in $TMPDIR)
#   DORVANE_BENCH_COLD   0 skips the cold-cache runs (default 1)
#   DORVANE_BENCH_TOOLS  the peers to run, e.g. "jdupes" (default: every one installed)
#   DORVANE_BENCH_BASE   another build of our server, timed too as "base"
#   DORVANE_BENCH_DESKTOP 1 times the desktop program's scan too, as "desktop"
#                        (bench/desktop_scan.sh: the model's whole scan, headless)
#   DORVANE_BENCH_CPUS   a processor list for taskset, e.g. "0,1": every tool
#                        runs on those processors only (default: all)
#   DORVANE_BENCH_CORPORA a folder of corpora made before by make_corpus (named
#                        small, mixed, ...): those found there are used in
#                        place and kept
# Each corpus made here is deleted after its runs, and everything on exit.
set -euo pipefail
cd "$(dirname "$0")/.."

scale=${DORVANE_BENCH_SCALE:-1}
runs=${DORVANE_BENCH_RUNS:-3}
cold=${DORVANE_BENCH_COLD:-1}
corpora=("$@")
((${#corpora[@]})) || corpora=(small mixed large)

desktop=${DORVANE_BENCH_DESKTOP:-0}
if [ ! -x build/bench/pipeline_driver ] || [ ! -x build/bench/make_corpus ] ||
   [ ! -x build/mcp-server/dorvane-mcp-server ] || { [ "$desktop" = 1 ] && [ ! -x build/bench/model_scan_driver ]; }; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DDORVANE_BUILD_BENCH=ON >/dev/null
  cmake --build build --target pipeline_driver make_corpus dorvane-mcp-server model_scan_driver
fi
driver=$PWD/build/bench/pipeline_driver  # lists the groups, for the check against jdupes
server_scan=$PWD/bench/mcp_scan.sh
make_corpus=$PWD/build/bench/make_corpus
if [ ! -x /usr/bin/time ]; then
  echo "/usr/bin/time is missing: run scripts/install-deps.sh --bench" >&2
  exit 1
fi

work=${DORVANE_BENCH_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/dorvane-compare.XXXXXX")}
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
scratch=$work/cwd  # tools that write result files get this as working folder
mkdir -p "$scratch"

# Tool name and command; the corpus path is appended.
tools=("dorvane|$server_scan")
[ -n "${DORVANE_BENCH_BASE:-}" ] && tools+=("base|env DORVANE_MCP_SERVER=$DORVANE_BENCH_BASE $server_scan")
[ "$desktop" = 1 ] && tools+=("desktop|$PWD/bench/desktop_scan.sh")
wanted() { [ -z "${DORVANE_BENCH_TOOLS:-}" ] || [[ " $DORVANE_BENCH_TOOLS " == *" $1 "* ]]; }
command -v jdupes >/dev/null && wanted jdupes && tools+=("jdupes|jdupes -q -r")
command -v rdfind >/dev/null && wanted rdfind && tools+=("rdfind|rdfind -makeresultsfile false")
command -v fdupes >/dev/null && wanted fdupes && tools+=("fdupes|fdupes -q -r")
command -v rmlint >/dev/null && wanted rmlint && tools+=("rmlint|rmlint --paranoid -o summary:stdout")

# Approximate corpus sizes in GB at scale 1, to check the free space first.
declare -A gigabytes=([small]=7 [mixed]=12 [large]=9 [million]=6)

can_drop_caches() { sync && { echo 3 >/proc/sys/vm/drop_caches; } 2>/dev/null; }

pin=()
[ -n "${DORVANE_BENCH_CPUS:-}" ] && pin=(taskset -c "$DORVANE_BENCH_CPUS")

# Runs one command; prints "seconds kilobytes processor-seconds".
measure() {
  local dir=$1 command=$2 out=$work/time.txt
  (cd "$scratch" && /usr/bin/time -f "%e %M %U %S" -o "$out" "${pin[@]}" $command "$dir" >/dev/null 2>&1) || true
  tail -1 "$out" | awk '{ print $1, $2, $3 + $4 }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

report() {  # corpus, cache state, then the per-tool result files
  local corpus=$1 state=$2
  printf '\n%s corpus, %s page cache (median of %s runs%s)\n' "$corpus" "$state" "$runs" \
    "${DORVANE_BENCH_CPUS:+, processors $DORVANE_BENCH_CPUS}"
  printf '%-8s %9s %9s %10s %12s %11s %12s\n' tool seconds "cpu s" "peak MiB" "our time x" "our cpu x" "our memory x"
  local ours_t ours_m ours_c
  ours_t=$(cut -d' ' -f1 "$work/dorvane.$state" | median)
  ours_m=$(cut -d' ' -f2 "$work/dorvane.$state" | median)
  ours_c=$(cut -d' ' -f3 "$work/dorvane.$state" | median)
  for entry in "${tools[@]}"; do
    local name=${entry%%|*} t m c
    t=$(cut -d' ' -f1 "$work/$name.$state" | median)
    m=$(cut -d' ' -f2 "$work/$name.$state" | median)
    c=$(cut -d' ' -f3 "$work/$name.$state" | median)
    awk -v n="$name" -v t="$t" -v m="$m" -v c="$c" -v ot="$ours_t" -v om="$ours_m" -v oc="$ours_c" 'BEGIN {
      printf "%-8s %9.2f %9.2f %10.1f %12.2f %11.2f %12.2f\n", n, t, c, m / 1024, (t > 0 ? ot / t : 0),
        (c > 0 ? oc / c : 0), (m > 0 ? om / m : 0) }'
  done
}

for corpus in "${corpora[@]}"; do
  case $corpus in small | mixed | large | million) ;; *) echo "unknown corpus: $corpus" >&2; exit 2 ;; esac
  dir=$work/$corpus made=1
  if [ -n "${DORVANE_BENCH_CORPORA:-}" ] && [ -d "$DORVANE_BENCH_CORPORA/$corpus" ]; then
    dir=$DORVANE_BENCH_CORPORA/$corpus made=0
  fi
  need=$(awk -v g="${gigabytes[$corpus]}" -v s="$scale" 'BEGIN { printf "%d", g * s * 1024 * 1024 + 1048576 }')
  free=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
  if ((made && free < need)); then
    echo "skipping $corpus: needs about $((need / 1048576)) GB in $work, $((free / 1048576)) GB free" >&2
    continue
  fi
  if ((made)); then
    echo "generating $corpus corpus (scale $scale) in $dir ..." >&2
    "$make_corpus" "$corpus" "$dir" "$scale"
  fi

  # Same groups as jdupes? (Both leave out empty files: the corpora have none.)
  if command -v jdupes >/dev/null; then
    ours=$("$driver" "$dir" | awk '{ print $2, $4 }')
    theirs=$(jdupes -q -r "$dir" | awk 'NF == 0 { g++; next } { f++ } END { print g + 0, f + 0 }')
    [ "$ours" = "$theirs" ] || echo "note: groups/files differ: dorvane $ours, jdupes $theirs" >&2
  fi

  states=(warm)
  if [ "$cold" = 1 ] && can_drop_caches; then states+=(cold); fi
  for state in "${states[@]}"; do
    for entry in "${tools[@]}"; do : >"$work/${entry%%|*}.$state"; done
    if [ "$state" = warm ]; then  # one untimed run of each fills the page cache
      for entry in "${tools[@]}"; do measure "$dir" "${entry#*|}" >/dev/null; done
    fi
    for ((run = 0; run < runs; run++)); do  # tools take turns, so drift hits all alike
      for entry in "${tools[@]}"; do
        [ "$state" = cold ] && can_drop_caches
        measure "$dir" "${entry#*|}" >>"$work/${entry%%|*}.$state"
      done
    done
    report "$corpus" "$state"
  done
  if ((made)); then rm -rf "$dir"; fi
done
