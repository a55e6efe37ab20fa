#!/usr/bin/env bash
# Speed of the converter on generated databases. Builds the project, writes
# the cases with gen_zr1 into a temporary directory and prints one row per
# case: the size of NAME.zr1, the median wall time of N runs of "ri2vod NAME",
# the median of N runs of "cat NAME.zr1 > /dev/null" on the same file (the
# two taken in turns, converter then cat, so that both meet the same load of
# the machine), the ratio of the two, the converter's peak resident memory
# and the size of NAME.zrb. It prints figures only; no time is checked
# against a limit.
#
# Then the dump tool on the largest log: the median times of its JSON dump,
# its entries table and its summaries of the same NAME.zrb, each with its
# ratio to the JSON dump.
#
# The files live in a RAM-backed folder (/dev/shm where there is one), so the
# sync of the finished NAME.zrb costs nothing and the figure is the
# converter's own work; TMPDIR=dir puts them on that disk instead.
#
# Each case is also checked ("ri2vod --check NAME", N runs): its median time
# and its ratio to the conversion's.
#
# Usage: bench/run_bench.sh [N]     N runs per case (default 11)
# BUILD_DIR=dir overrides the build directory (default: build/ in the tree);
# BIN_DIR=dir takes the programs from there and builds nothing.
set -euo pipefail

default_runs=11
runs=${1:-$default_runs}
if ! [[ $runs =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [runs per case, default $default_runs]" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

if [[ -n ${BIN_DIR:-} ]]; then
  bin=$BIN_DIR
else
  echo "building in $build (RelWithDebInfo)..." >&2
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j4 --target ri2vod gen_zr1 kv_err zrbdump >/dev/null
  bin=$build/bin
fi

ram=/tmp
[[ -d /dev/shm && -w /dev/shm ]] && ram=/dev/shm
tmp=$(mktemp -d "${TMPDIR:-$ram}/ri2vod-bench-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
home=$tmp/kv    # KVDIR: where the converter finds NAME.zr1
work=$tmp/work  # the converter's current directory: kv.err in, NAME.zrb out
mkdir -p "$home" "$work"
cp "$bin/kv.err" "$work/"

# name, then the options of gen_zr1 (names are at most 8 characters).
cases=(
  "E0       --entries 0"
  "E1000    --entries 1000"
  "E32768   --entries 32768"
  "E65535   --entries 65535"
  "E64KNONE --entries 65535 --descriptions none"
  "E64KFULL --entries 65535 --descriptions full"
  "E64KREV  --entries 65535 --order reversed"
  "E64KSHUF --entries 65535 --order shuffled"
)

now_ns() { date +%s%N; }

# Median of the numbers on stdin (the mean of the middle two for an even count).
median() {
  sort -n | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "nan"; exit }
    if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Wall times in nanoseconds of runs of the command, one a line; stops at the
# first run that fails and prints FAILED then.
time_runs() {
  local i start
  for ((i = 0; i < runs; i++)); do
    start=$(now_ns)
    if ! "$@" >/dev/null 2>"$tmp/err"; then
      echo FAILED
      return
    fi
    echo $(($(now_ns) - start))
  done
}

# Wall time in nanoseconds of one run of the command, or FAILED.
time_one() {
  local start
  start=$(now_ns)
  if ! "$@" >/dev/null 2>"$tmp/err"; then
    echo FAILED
    return
  fi
  echo $(($(now_ns) - start))
}

# N pairs of runs, the converter on the case and cat on its file in turns:
# the converter's times into $tmp/conv and cat's into $tmp/cat, one a line.
time_pairs() {
  local i
  : >"$tmp/conv"
  : >"$tmp/cat"
  for ((i = 0; i < runs; i++)); do
    time_one convert "$1" >>"$tmp/conv"
    time_one read_file "$home/$1.zr1" >>"$tmp/cat"
  done
}

# Peak resident set of one run of the converter on the named case, in KiB.
peak_rss() {
  if [[ -x /usr/bin/time ]]; then
    (cd "$work" && KVDIR="$home" /usr/bin/time -f %M -o "$tmp/rss" "$bin/ri2vod" "$1") \
      >/dev/null 2>&1 || true
    tail -n 1 "$tmp/rss"
  elif command -v python3 >/dev/null; then
    (cd "$work" && KVDIR="$home" python3 -c 'import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$bin/ri2vod" "$1")
  else
    echo n/a
  fi
}

convert() { (cd "$work" && KVDIR="$home" "$bin/ri2vod" "$1"); }
check() { (cd "$work" && KVDIR="$home" "$bin/ri2vod" --check "$1"); }
read_file() { cat "$1" >/dev/null; }

printf '%-9s %11s %12s %10s %8s %9s %11s %10s %6s\n' case zr1_bytes ri2vod_ms cat_ms ratio rss_kib \
  zrb_bytes check_ms check
for row in "${cases[@]}"; do
  read -r name options <<<"$row"
  # shellcheck disable=SC2086  # the options are words
  "$bin/gen_zr1" --seed 1 $options "$home/$name.zr1"
  size=$(stat -c %s "$home/$name.zr1")
  read_file "$home/$name.zr1"  # the same warm page cache for both
  time_pairs "$name"
  if grep -q FAILED "$tmp/conv"; then
    printf '%-9s %11s  ri2vod failed: %s\n' "$name" "$size" "$(tail -n 1 "$tmp/err")"
    rm -f "$home/$name.zr1" "$work/$name.zrb"
    continue
  fi
  conv_ms=$(median <"$tmp/conv" | awk '{ printf "%.2f", $1 / 1e6 }')
  cat_ms=$(median <"$tmp/cat" | awk '{ printf "%.2f", $1 / 1e6 }')
  ratio=$(awk -v a="$conv_ms" -v b="$cat_ms" 'BEGIN { if (b > 0) printf "%.1f", a / b; else print "inf" }')
  rss=$(peak_rss "$name")
  zrb=$(stat -c %s "$work/$name.zrb" 2>/dev/null || echo -)
  for ((i = 0; i < runs; i++)); do time_one check "$name"; done >"$tmp/check"
  check_ms=$(median <"$tmp/check" | awk '{ printf "%.2f", $1 / 1e6 }')
  check_ratio=$(awk -v a="$check_ms" -v b="$conv_ms" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "inf" }')
  printf '%-9s %11s %12s %10s %8s %9s %11s %10s %6s\n' "$name" "$size" "$conv_ms" "$cat_ms" "$ratio" \
    "$rss" "$zrb" "$check_ms" "$check_ratio"
  rm -f "$home/$name.zr1" "$work/$name.zrb"
done
echo "(medians of $runs paired runs in $tmp; cat_ms: cat NAME.zr1 > /dev/null; ratio: ri2vod_ms / cat_ms;"
echo " check_ms: ri2vod --check NAME; check: check_ms / ri2vod_ms)"

# The dump tool on the largest log, against its own JSON dump.
"$bin/gen_zr1" --seed 1 --entries 65535 "$home/E65535.zr1"
convert E65535 >/dev/null 2>&1
dump() { "$bin/zrbdump" "$@" "$work/E65535.zrb"; }
printf '\n%-32s %10s %9s\n' "zrbdump on E65535.zrb" ms vs_json
json_ms=
for mode in "--json" "--csv entries" "--summary week" "--summary month --by bike" \
  "--summary week --svg $tmp/chart.svg"; do
  # shellcheck disable=SC2086  # the mode is words
  time_runs dump $mode >"$tmp/dump"
  if grep -q FAILED "$tmp/dump"; then
    printf '%-32s  failed: %s\n' "${mode/$tmp\//}" "$(tail -n 1 "$tmp/err")"
    continue
  fi
  ms=$(median <"$tmp/dump" | awk '{ printf "%.2f", $1 / 1e6 }')
  [[ -z $json_ms ]] && json_ms=$ms
  ratio=$(awk -v a="$ms" -v b="$json_ms" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "inf" }')
  printf '%-32s %10s %9s\n' "${mode/$tmp\//}" "$ms" "$ratio"
done
echo "(medians of $runs runs; vs_json: the mode's time / the JSON dump's)"

# A conversion in a folder that holds many other files, paired with the same
# conversion in the bare work folder: the ratio stays near 1 as long as what
# a run does beside NAME.zrb costs the same however full its folder is.
crowded_folder() {
  local count=10000 name=E1000 crowd=$tmp/crowd i
  mkdir -p "$crowd"
  cp "$bin/kv.err" "$crowd/"
  (cd "$crowd" && for ((i = 0; i < count; i++)); do : >"other$i.zr1"; done)
  "$bin/gen_zr1" --seed 1 --entries 1000 "$home/$name.zr1"
  convert_in() { (cd "$1" && KVDIR="$home" "$bin/ri2vod" "$name"); }
  : >"$tmp/bare"
  : >"$tmp/crowded"
  for ((i = 0; i < runs; i++)); do
    time_one convert_in "$work" >>"$tmp/bare"
    time_one convert_in "$crowd" >>"$tmp/crowded"
  done
  if grep -q FAILED "$tmp/bare" "$tmp/crowded"; then
    printf '\n%s in a folder of %d files: ri2vod failed: %s\n' "$name" "$count" "$(tail -n 1 "$tmp/err")"
    return
  fi
  local bare_ms crowded_ms
  bare_ms=$(median <"$tmp/bare" | awk '{ printf "%.2f", $1 / 1e6 }')
  crowded_ms=$(median <"$tmp/crowded" | awk '{ printf "%.2f", $1 / 1e6 }')
  printf '\n%-32s %10s %10s %8s\n' "$name beside other files" bare_ms crowd_ms ratio
  printf '%-32s %10s %10s %8s\n' "$count files in the folder" "$bare_ms" "$crowded_ms" \
    "$(awk -v a="$crowded_ms" -v b="$bare_ms" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "inf" }')"
  echo "(medians of $runs paired runs; ratio: crowd_ms / bare_ms)"
}
crowded_folder
