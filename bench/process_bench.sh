#!/usr/bin/env bash
# Whole-process cost of kedraf on a 1000-record listing (a title, column
# headings and 998 station lines):
#   - the median wall time of many runs of kedraf and of /bin/true, run in
#     turn in the same session, and their ratio;
#   - the instructions of the whole process under valgrind's callgrind, also
#     for a listing of 5000 records (of which 1000 are read), to show that the
#     cost is flat past the 1000th record;
#   - the peak resident memory of kedraf, beside that of /bin/true, and on the
#     largest listing (1000 lines of 40000 bytes);
#   - for reference, the floor: a program that makes only the system calls the
#     rules require (the listing read in blocks of 512 bytes, the names file
#     written so, to a temporary file renamed over the old one), timed in the
#     same runs.
#   bash bench/process_bench.sh [BUILD_DIR]   (default: builds build/, Release)
# RUNS (default 200) sets the number of timed runs of each program; BENCH_DIR
# the directory the runs take place in (default /tmp).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${RUNS:-200}
if (($# == 0)); then
  jobs=$(nproc)
  ((jobs <= 8)) || jobs=8
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEDRA_BENCH=ON >/dev/null
  cmake --build build -j "$jobs" --target kedraf kedra_process_timer kedra_process_floor
  build=$root/build
else
  build=$(realpath "$1")
fi
kedraf=$build/bin/kedraf
[ -x "$kedraf" ] || { echo "no kedraf in $build/bin" >&2; exit 1; }

# A short directory: kedraf's working directory counts toward its 129-character
# names.
# BENCH_DIR (default /tmp) is where it runs: the file system counts, as the
# names file replaces the one of the previous run.
work=$(mktemp -d "${BENCH_DIR:-/tmp}/kedra-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
timer=$build/bin/kedra_process_timer
if [ ! -x "$timer" ]; then
  timer=$work/process_timer
  c++ -O2 -std=c++20 -o "$timer" bench/process_timer.cc
fi
floor=$build/bin/kedra_process_floor
if [ ! -x "$floor" ]; then
  floor=$work/process_floor
  c++ -O2 -std=c++20 -static-pie -o "$floor" bench/process_floor.cc
fi

# A listing of $2 records in $1: a title, column headings, station lines.
make_listing() {
  awk -v records="$2" 'BEGIN {
    printf "Stations logged in on file server SERVER1\r\n"
    printf "Conn   Name        Network     Node address\r\n"
    for (i = 1; i <= records - 2; i++)
      printf "%-7d%-12s[%8s]  [%12X]\r\n", i, sprintf("STATION%d", i), "1A2B", 439041101 + i * 7919
  }' >"$1"
}
make_listing "$work/STATIONS" 1000
mkdir "$work/big"
make_listing "$work/big/STATIONS" 5000
export TEMPFILE=STATIONS.LST

cd "$work"
rm -f TEMPFILE.KDR
status=0
"$kedraf" >/dev/null </dev/null || status=$?
if ((status != 0)) || [ ! -f TEMPFILE.KDR ]; then
  echo "kedraf failed on the listing (exit status $status, TEMPFILE.KDR $([ -f TEMPFILE.KDR ] && echo written || echo missing))" >&2
fi
lines=$( [ -f TEMPFILE.KDR ] && tr -cd '\n' <TEMPFILE.KDR | wc -c || echo 0)

# The floor writes as many bytes as the names file holds, and replaces a file
# of its own, as kedraf replaces the names file of the run before.
export KEDRA_FLOOR_LISTING=STATIONS KEDRA_FLOOR_OUTPUT=FLOOR.KDR
KEDRA_FLOOR_BYTES=$( [ -f TEMPFILE.KDR ] && wc -c <TEMPFILE.KDR || echo 49152)
export KEDRA_FLOOR_BYTES
: >FLOOR.KDR
figures=$("$timer" "$runs" "$kedraf" /bin/true "$floor")
value() { sed -n "s/^$1=//p" <<<"$figures"; }

instructions() {  # the whole process's instruction count under callgrind
  (cd "$1" && valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" \
      "$kedraf" >/dev/null 2>"$work/callgrind.log" </dev/null) || true
  sed -n 's/^totals: *\([0-9]*\).*/\1/p; s/^summary: *\([0-9]*\).*/\1/p' "$work/callgrind.out" | head -n 1
}
ir=$(instructions "$work")
ir_big=$(instructions "$work/big")

# The largest listing: 1000 lines of 40000 bytes, each cut to 32766.
mkdir "$work/largest"
awk 'BEGIN {
  line = ""
  while (length(line) < 40000) line = line "1234567 STATION [1A2B] [1B2C3D4E] "
  line = substr(line, 1, 40000)
  for (i = 1; i <= 1000; i++) printf "%s\r\n", line
}' >"$work/largest/STATIONS"
largest_kb=$(cd "$work/largest" && "$timer" 1 "$kedraf" /bin/true | sed -n 's/^a_peak_kb=//p')
rm -rf "$work/largest"

us() { awk -v ns="$1" 'BEGIN { printf "%.1f", ns / 1000 }'; }
echo "machine: $(lscpu 2>/dev/null | sed -n 's/^Model name: *//p' | head -n 1), $(nproc) CPUs, $(uname -sr)"
echo "directory: $work ($(df -T "$work" | awk 'NR == 2 { print $2 }'))"
echo "listing: 1000 records (title, headings, 998 station lines); TEMPFILE.KDR lines: $lines"
echo "wall time, median of $runs alternating runs each:"
echo "  kedraf     $(us "$(value a_median_ns)") us  (runs that failed: $(value a_failed_runs))"
echo "  /bin/true  $(us "$(value b_median_ns)") us"
echo "  ratio      $(value ratio)   (goal: at most 1.5)"
echo "  floor      $(us "$(value c_median_ns)") us  (the required reads, writes and rename alone; runs that failed: $(value c_failed_runs))"
echo "  floor ratio $(value ratio_c) to /bin/true; kedraf $(value ratio_a_c) × the floor"
echo "instructions, whole process under callgrind:"
echo "  1000 records  ${ir:-?}   (goal: at most 1500000)"
echo "  5000 records  ${ir_big:-?}   (1000 of them read: should equal the line above closely)"
echo "peak resident memory (wait4; a forked child counts the pages it took over from the timer):"
echo "  kedraf     $(value a_peak_kb) kB   (goal: at most 4096 kB)"
echo "  /bin/true  $(value b_peak_kb) kB   (the floor of this measurement)"
echo "  kedraf, 1000 lines of 40000 bytes  ${largest_kb:-?} kB   (goal: at most 49152 kB)"
