#!/usr/bin/env bash
# Whole runs of the program against two yardsticks, on logs of 1,000, 100,000 and
# 1,000,000 calls (a third of them from mail systems):
#   (a) standard tools doing the same raw I/O: the log read twice by cat, and six files of
#       the bulletins' sizes written and synced by dd;
#   (b) the I/O floor (bench/io_floor.cc): the run's own file work with no row work.
# The three are run in turn, ROUNDS times each, after one warm-up. The table gives the
# median wall time of the program, the medians of its ratios to (a) and to (b) round by
# round, and its peak RSS (the median of ROUNDS runs under /usr/bin/time, a small process,
# so that a fork does not count a large parent's memory). Beside the run, tarnwick --check
# on the same board: its median wall time, its ratio to the run's round by round and its
# peak RSS, which a check must keep within a run's. The six bulletins of the
# 1,000,000-call run must match the checksum in bench/bulletins-1m.sha256.
# Then runs whose tarnwick.cfg says calls = 20, on the logs of 1,000 and 1,000,000 calls,
# beside the full runs of the same logs: the newest calls are found from the log's end,
# so the million-call run must take about what the thousand-call run takes (the ratio of
# the two is printed), in the same memory.
# Then the viewer: tarnwick-view --html on each lasthum.ans beside aha (Debian's ANSI to
# HTML filter) on the same screen first turned into UTF-8 by iconv, medians of wall time
# and peak RSS of ROUNDS runs; and both modes of the viewer on three inputs made to draw
# far more than they hold (AVATAR repeats, short lines, colour changes between repeats),
# with the bytes they write.
# Finally a run on the bundled sample, its I/O floor and the usage screen are set against
# /bin/true's process start.
#
#   bench/run_bench.sh [BUILD_DIR [ROUNDS]]     (a Release build; default build-release, 5)
#
# Everything is written under BUILD_DIR/bench-data, on the disk of the build directory;
# the table also goes to BUILD_DIR/bench-data/results.csv.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
build=$(cd "${1:-$source_dir/build-release}" && pwd)
rounds=${2:-5}
program=$build/tarnwick
viewer=$build/tarnwick-view
floor=$build/bench/io_floor
maker=$build/bench/make_call_log
for tool in "$program" "$viewer" "$floor" "$maker"; do
  [ -x "$tool" ] || { echo "missing $tool: build with -DCMAKE_BUILD_TYPE=Release first" >&2; exit 2; }
done
# The yardsticks' tools, installed where this runs as root on Debian.
need() {
  local tool=$1 package=$2
  [ -x "$tool" ] && return
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$package" >/dev/null
  fi
  [ -x "$tool" ] || { echo "needs $tool: apt-get install -y $package" >&2; exit 2; }
}
need /usr/bin/time time
need /usr/bin/aha aha
need /usr/bin/iconv libc-bin
grep -q 'CMAKE_BUILD_TYPE:STRING=Release' "$build/CMakeCache.txt" ||
  echo "warning: $build is not a Release build" >&2

data=$build/bench-data
mkdir -p "$data"
csv=$data/results.csv
# The bulletins a run writes, as the program's own table names them.
mapfile -t names < <(awk '!/^#/ && NF { print $3 }' "$source_dir/src/bulletin/bulletins.list")
[ "${#names[@]}" -gt 0 ]

now() { echo "$EPOCHREALTIME"; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.6f", b - a }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.6f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
median_of() { printf '%s\n' "$@" | median; }
mib() { awk -v k="$1" 'BEGIN { print k / 1024 }'; }
# The peak resident size of a command in KiB; its standard input is the caller's.
peak_rss() { /usr/bin/time -o "$data/rss" -f %M "$@" >/dev/null 2>&1; cat "$data/rss"; }

run_program() { LORA=$1 "$program" >/dev/null 2>&1 || { echo "the program failed in $1" >&2; exit 1; }; }
check_program() { LORA=$1 "$program" --check >/dev/null 2>&1 || { echo "the check failed in $1" >&2; exit 1; }; }

# Yardstick (a), the same raw I/O by standard tools.
run_tools() {
  local dir=$1 log=$2
  shift 2
  cat "$log" "$log" >/dev/null
  local i=0
  for size in "$@"; do
    head -c "$size" /dev/zero | dd of="$dir/${names[$i]}" bs=1M iflag=fullblock conv=fsync status=none
    i=$((i + 1))
  done
}

echo "file system of $data: $(df -PT "$data" | awk 'NR == 2 { print $2 " on " $1 }')"
echo "program: $program; $rounds rounds after a warm-up"
echo
declare -A full_runs
printf '%-10s %10s %10s %10s %12s %12s %10s %10s %12s %10s\n' records run "(a)" "(b)" "ratio (a)" "ratio (b)" \
  "peak RSS" check "check/run" "check RSS"
echo "records,run_s,tools_s,floor_s,ratio_tools,ratio_floor,peak_rss_kib,check_s,ratio_check,check_rss_kib" >"$csv"

for records in 1000 100000 1000000; do
  case_dir=$data/$records
  bbs=$case_dir/bbs
  mkdir -p "$bbs" "$case_dir/out" "$case_dir/tools" "$case_dir/floor"
  log=$bbs/lastcall.bbs
  [ -f "$log" ] || "$maker" "$records" "$log"
  printf 'Bench BBS\r\n%s\r\n' "$case_dir/out" >"$bbs/tarnwick.cfg"
  run_program "$bbs"
  sizes=()
  for name in "${names[@]}"; do sizes+=("$(stat -c %s "$case_dir/out/$name")"); done
  if [ "$records" = 1000000 ]; then
    sum=$(cd "$case_dir/out" && cat "${names[@]}" | sha256sum | awk '{ print $1 }')
    if [ "$sum" != "$(awk '{ print $1 }' "$here/bulletins-1m.sha256")" ]; then
      echo "the bulletins of the 1,000,000-call run differ from bench/bulletins-1m.sha256" >&2
      exit 1
    fi
  fi
  log_bytes=$(stat -c %s "$log")
  for name in "${names[@]}"; do : >"$case_dir/floor/$name"; done
  run_tools "$case_dir/tools" "$log" "${sizes[@]}"
  "$floor" "$log" "$log_bytes" "$case_dir/floor" "${sizes[@]}"

  check_program "$bbs"
  runs=() tools=() floors=() ratios_tools=() ratios_floor=() rss=() checks=() ratios_check=() check_rss=()
  for ((r = 0; r < rounds; r++)); do
    c0=$(now); check_program "$bbs"; c1=$(now)
    t0=$(now); run_program "$bbs"; t1=$(now)
    run_tools "$case_dir/tools" "$log" "${sizes[@]}"; t2=$(now)
    "$floor" "$log" "$log_bytes" "$case_dir/floor" "${sizes[@]}"; t3=$(now)
    run=$(elapsed "$t0" "$t1") tool=$(elapsed "$t1" "$t2") flo=$(elapsed "$t2" "$t3")
    runs+=("$run") tools+=("$tool") floors+=("$flo")
    ratios_tools+=("$(awk -v a="$run" -v b="$tool" 'BEGIN { printf "%.4f", a / b }')")
    ratios_floor+=("$(awk -v a="$run" -v b="$flo" 'BEGIN { printf "%.4f", a / b }')")
    rss+=("$(LORA=$bbs peak_rss "$program" </dev/null)")
    check=$(elapsed "$c0" "$c1")
    checks+=("$check")
    ratios_check+=("$(awk -v a="$check" -v b="$run" 'BEGIN { printf "%.4f", a / b }')")
    check_rss+=("$(LORA=$bbs peak_rss "$program" --check </dev/null)")
  done
  m_run=$(median_of "${runs[@]}")
  m_tools=$(median_of "${tools[@]}")
  m_floor=$(median_of "${floors[@]}")
  m_ratio_tools=$(median_of "${ratios_tools[@]}")
  m_ratio_floor=$(median_of "${ratios_floor[@]}")
  m_rss=$(median_of "${rss[@]}")
  m_check=$(median_of "${checks[@]}")
  m_ratio_check=$(median_of "${ratios_check[@]}")
  m_check_rss=$(median_of "${check_rss[@]}")
  printf '%-10s %9.4fs %9.4fs %9.4fs %12.2f %12.2f %6.1f MiB %9.4fs %12.2f %6.1f MiB\n' "$records" "$m_run" "$m_tools" \
    "$m_floor" "$m_ratio_tools" "$m_ratio_floor" "$(mib "$m_rss")" "$m_check" "$m_ratio_check" "$(mib "$m_check_rss")"
  echo "$records,$m_run,$m_tools,$m_floor,$m_ratio_tools,$m_ratio_floor,$m_rss,$m_check,$m_ratio_check,$m_check_rss" >>"$csv"
  full_runs[$records]=$m_run
done

# The newest 20 calls of each list, found from the end of the same logs.
echo
echo "calls = 20 beside the full run; $rounds rounds after a warm-up"
printf '%-10s %10s %10s %12s %10s\n' records "full run" "calls = 20" "ratio" "peak RSS"
echo "newest_records,full_s,newest_s,ratio_to_full,newest_rss_kib" >>"$csv"
declare -A newest_runs
for records in 1000 1000000; do
  newest=$data/$records/newest
  mkdir -p "$newest/out"
  ln -f "$data/$records/bbs/lastcall.bbs" "$newest/lastcall.bbs"
  printf 'Bench BBS\r\n%s\r\ncalls = 20\r\n' "$newest/out" >"$newest/tarnwick.cfg"
  run_program "$newest"
  runs=() rss=()
  for ((r = 0; r < rounds; r++)); do
    t0=$(now); run_program "$newest"; t1=$(now)
    runs+=("$(elapsed "$t0" "$t1")")
    rss+=("$(LORA=$newest peak_rss "$program" </dev/null)")
  done
  m_newest=$(median_of "${runs[@]}")
  m_rss=$(median_of "${rss[@]}")
  newest_runs[$records]=$m_newest
  ratio=$(awk -v a="$m_newest" -v b="${full_runs[$records]}" 'BEGIN { printf "%.4f", a / b }')
  printf '%-10s %9.4fs %9.4fs %12.4f %6.1f MiB\n' "$records" "${full_runs[$records]}" "$m_newest" "$ratio" "$(mib "$m_rss")"
  echo "$records,${full_runs[$records]},$m_newest,$ratio,$m_rss" >>"$csv"
done
awk -v big="${newest_runs[1000000]}" -v small="${newest_runs[1000]}" 'BEGIN {
  printf "calls = 20: a run on 1,000,000 calls takes %.2f times one on 1,000 (at most 2 is the aim)\n", big / small }'
echo "newest_1m_to_1k,,,$(awk -v a="${newest_runs[1000000]}" -v b="${newest_runs[1000]}" 'BEGIN { printf "%.4f", a / b }')," >>"$csv"

# The viewer's page of each list of human callers, beside aha on the same screen.

echo
echo "tarnwick-view --html lasthum.ans, and aha on it in UTF-8; $rounds rounds after a warm-up"
printf '%-10s %10s %10s %10s %8s %12s %12s\n' records bytes view aha ratio "view RSS" "aha RSS"
echo "view_records,bytes,view_s,aha_s,ratio,view_rss_kib,aha_rss_kib" >>"$csv"
for records in 1000 100000 1000000; do
  screen=$data/$records/out/lasthum.ans
  utf8=$data/$records/lasthum.utf8.ans
  iconv -f CP437 -t UTF-8 "$screen" >"$utf8"
  "$viewer" --html "$screen" >/dev/null
  aha <"$utf8" >/dev/null
  views=() ahas=() ratios=() view_rss=() aha_rss=()
  for ((r = 0; r < rounds; r++)); do
    t0=$(now); "$viewer" --html "$screen" >/dev/null; t1=$(now)
    aha <"$utf8" >/dev/null; t2=$(now)
    view=$(elapsed "$t0" "$t1") aha_s=$(elapsed "$t1" "$t2")
    views+=("$view") ahas+=("$aha_s")
    ratios+=("$(awk -v a="$view" -v b="$aha_s" 'BEGIN { printf "%.4f", a / b }')")
    view_rss+=("$(peak_rss "$viewer" --html "$screen" </dev/null)")
    aha_rss+=("$(peak_rss aha <"$utf8")")
  done
  m_view=$(median_of "${views[@]}")
  m_aha=$(median_of "${ahas[@]}")
  m_ratio=$(median_of "${ratios[@]}")
  m_view_rss=$(median_of "${view_rss[@]}")
  m_aha_rss=$(median_of "${aha_rss[@]}")
  printf '%-10s %10s %9.4fs %9.4fs %8.2f %8.1f MiB %8.1f MiB\n' "$records" "$(stat -c %s "$screen")" "$m_view" "$m_aha" \
    "$m_ratio" "$(mib "$m_view_rss")" "$(mib "$m_aha_rss")"
  echo "$records,$(stat -c %s "$screen"),$m_view,$m_aha,$m_ratio,$m_view_rss,$m_aha_rss" >>"$csv"
done

# Inputs that draw far more than they hold. Each is made by doubling a unit to its size.
grow() {
  local file=$1 bytes=$2
  while [ "$(stat -c %s "$file")" -lt "$bytes" ]; do cat "$file" "$file" >"$file.next"; mv "$file.next" "$file"; done
  truncate -s "$bytes" "$file"
}
hostile=$data/hostile
mkdir -p "$hostile"
printf '\031\333\377' >"$hostile/repeats.avt" && grow "$hostile/repeats.avt" $((3 << 20))
printf 'x\n' >"$hostile/short-lines.ans" && grow "$hostile/short-lines.ans" $((32 << 20))
printf '\026\001\036\031\333\377\026\001\117\031\260\377' >"$hostile/colour-repeats.avt" &&
  grow "$hostile/colour-repeats.avt" $((3 << 20))
echo
echo "tarnwick-view on hostile inputs, one run each"
printf '%-20s %10s %-10s %10s %12s %14s\n' input bytes mode time "peak RSS" "bytes written"
echo "hostile_input,bytes,mode,seconds,peak_rss_kib,written" >>"$csv"
for input in repeats.avt short-lines.ans colour-repeats.avt; do
  for mode in terminal html; do
    arguments=("$hostile/$input")
    [ "$mode" = html ] && arguments=(--html "$hostile/$input")
    written=$("$viewer" "${arguments[@]}" | wc -c)
    t0=$(now); "$viewer" "${arguments[@]}" >/dev/null; t1=$(now)
    rss=$(peak_rss "$viewer" "${arguments[@]}" </dev/null)
    printf '%-20s %10s %-10s %9.3fs %8.1f MiB %14s\n' "$input" "$(stat -c %s "$hostile/$input")" "$mode" \
      "$(elapsed "$t0" "$t1")" "$(mib "$rss")" "$written"
    echo "$input,$(stat -c %s "$hostile/$input"),$mode,$(elapsed "$t0" "$t1"),$rss,$written" >>"$csv"
  done
done

# Start-up: the bundled sample against a process that does nothing. Its six syncs alone
# take longer than a process start on most disks, so the sample's own I/O floor and the
# usage screen (a start with no file work) are timed beside it.
sample=$data/sample
mkdir -p "$sample/out" "$sample/floor"
cp "$source_dir/sample/lastcall.bbs" "$sample/"
printf 'The Lighthouse BBS\r\n%s\r\n' "$sample/out" >"$sample/tarnwick.cfg"
run_program "$sample"
sizes=()
for name in "${names[@]}"; do sizes+=("$(stat -c %s "$sample/out/$name")"); : >"$sample/floor/$name"; done
log_bytes=$(stat -c %s "$sample/lastcall.bbs")
starts=() floors=() trues=() usages=()
for ((r = 0; r < 4 * rounds; r++)); do
  t0=$(now); run_program "$sample"; t1=$(now)
  "$floor" "$sample/lastcall.bbs" "$log_bytes" "$sample/floor" "${sizes[@]}"; t2=$(now)
  /bin/true; t3=$(now)
  "$program" "/?" >/dev/null; t4=$(now)
  starts+=("$(elapsed "$t0" "$t1")") floors+=("$(elapsed "$t1" "$t2")")
  trues+=("$(elapsed "$t2" "$t3")") usages+=("$(elapsed "$t3" "$t4")")
done
m_start=$(median_of "${starts[@]}")
m_floor=$(median_of "${floors[@]}")
m_true=$(median_of "${trues[@]}")
m_usage=$(median_of "${usages[@]}")
echo
awk -v a="$m_start" -v f="$m_floor" -v t="$m_true" -v u="$m_usage" 'BEGIN {
  printf "sample run %.2f ms (%.2f ms more than /bin/true %.2f ms); its I/O floor %.2f ms\n", a * 1000, (a - t) * 1000, t * 1000, f * 1000
  printf "usage screen %.2f ms: %.2f ms more than /bin/true\n", u * 1000, (u - t) * 1000 }'
echo "sample,$m_start,,$m_floor,,$(awk -v a="$m_start" -v f="$m_floor" 'BEGIN { printf "%.4f", a / f }'),"  >>"$csv"
echo "true,$m_true,,,,," >>"$csv"
echo "usage,$m_usage,,,,," >>"$csv"
echo "written to $csv"
