#!/usr/bin/env bash
# Whole-process cost of kedraf on a 1000-record listing (a title, column
# headings and 998 station lines):
#   - the median wall time of many runs of kedraf, of /bin/true and of three
#     floors, run in rounds of one run each in an order shuffled afresh every
#     round, as ratios: kedraf to floor (b) and to /bin/true, in BENCH_DIR and
#     on /dev/shm. Every timed program is first copied, in one write, into the
#     bench's folder and left resident there (bench/settled_copy.cc), so that
#     all are timed from the same page-cache state. The floors are programs
#     that make only the system calls a run needs (bench/process_floor.cc),
#     and lay out in memory the bytes they write:
#       (a) the listing read, and the names file written, in blocks of 512
#           bytes, to a temporary file renamed over the old one;
#       (b) one read of the listing, one write of the names file, temporary
#           file and rename;
#       (c) (b) with an anonymous temporary file (O_TMPFILE), linked to a
#           name and renamed;
#   - ablation rows: kedraf built with one of the speed measures that stay
#     in its plain form instead (linked dynamically; without link-time
#     optimisation; KEDRA_PLAIN_FORMS in CMakeLists.txt), timed in
#     the same rounds beside the kedraf of BUILD_DIR, and counted under
#     callgrind; the plain NUL skip on the listing of NUL bytes alone
#     (ABLATION=0 leaves these out);
#   - the instructions of the whole process under valgrind's callgrind, also
#     for a listing of 5000 records (of which 1000 are read), to show that the
#     cost is flat past the 1000th record;
#   - the peak resident memory of kedraf, beside that of /bin/true, and on the
#     largest listing (1000 lines of 40000 bytes);
#   - the wall time, warm, on 1 GiB of NUL bytes on disk and on a sparse
#     listing of 20 GiB of holes (PATHOLOGICAL=0 leaves these out).
#   bash bench/process_bench.sh [BUILD_DIR]   (default: builds build/, Release)
# RUNS (default 200) sets the number of timed runs of each program; BENCH_DIR
# the directory the runs take place in (default /tmp).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${RUNS:-200}
floors=(kedra_floor_blocks kedra_floor_one_write kedra_floor_anonymous)
jobs=$(nproc)
((jobs <= 8)) || jobs=8
if (($# == 0)); then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEDRA_BENCH=ON >/dev/null
  cmake --build build -j "$jobs" --target kedraf kedra_process_timer kedra_settled_copy \
    "${floors[@]}"
  build=$root/build
else
  build=$(realpath "$1")
fi
kedraf=$build/bin/kedraf
[ -x "$kedraf" ] || { echo "no kedraf in $build/bin" >&2; exit 1; }

# Short directories: kedraf's working directory counts toward its
# 129-character names. BENCH_DIR (default /tmp) is where the runs take place:
# the file system counts, as the names file replaces the one of the previous
# run.
work=$(mktemp -d "${BENCH_DIR:-/tmp}/kedra-bench.XXXXXX")
shm=$(mktemp -d /dev/shm/kedra-bench.XXXXXX)
trap 'rm -rf "$work" "$shm"' EXIT
tools=$work/tools
mkdir "$tools"
timer=$build/bin/kedra_process_timer
if [ ! -x "$timer" ]; then
  timer=$tools/process_timer
  c++ -O2 -std=c++20 -o "$timer" bench/process_timer.cc
fi
settle=$build/bin/kedra_settled_copy
if [ ! -x "$settle" ]; then
  settle=$tools/settled_copy
  c++ -O2 -std=c++20 -o "$settle" bench/settled_copy.cc
fi
floor_programs=()
for kind in 1 2 3; do
  floor=$build/bin/${floors[kind - 1]}
  if [ ! -x "$floor" ]; then
    floor=$tools/${floors[kind - 1]}
    c++ -O2 -std=c++20 -static-pie -DKEDRA_FLOOR_KIND=$kind -o "$floor" bench/process_floor.cc
  fi
  floor_programs+=("$floor")
done

# Every timed program from one page-cache state: copied in one write into
# $bins and left resident. A program's speed depends on how its file's pages
# sit in the cache, so a linker's output, a file read in small pieces and one
# written whole are not compared alike. `settled` says how many pages stayed
# resident.
bins=$work/bins
mkdir "$bins"
settled_pages=0
resident_pages=0
settled_copy() {  # SOURCE NAME: the copy's path in `copy`
  copy=$bins/$2
  local line
  line=$("$settle" "$1" "$copy")
  settled_pages=$((settled_pages + $(sed 's/.* pages=\([0-9]*\).*/\1/' <<<"$line")))
  resident_pages=$((resident_pages + $(sed 's/.* resident=\(-\?[0-9]*\).*/\1/' <<<"$line")))
}
settled_copy "$kedraf" kedraf
timed_kedraf=$copy
settled_copy /bin/true true
timed_true=$copy
timed_floors=()
for kind in 0 1 2; do
  settled_copy "${floor_programs[kind]}" "floor-$kind"
  timed_floors+=("$copy")
done

# The ablation rows: kedraf built without one of the speed measures that
# stay, timed in the same rounds, so that each shows what it buys. Built
# beside BUILD_DIR (ABLATION=0 leaves them out).
ablation_labels=()
timed_ablations=()
ablation_build() {  # NAME CMAKE_OPTION...: kedraf built so, in `copy`
  local dir=$build-ablation-$1
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEDRA_TESTS=OFF \
    -DKEDRA_BENCH=OFF -DKEDRA_FUZZ=OFF -DKEDRA_STATIC=ON -DKEDRA_LTO=ON -DKEDRA_PLAIN_FORMS= \
    "${@:2}" >/dev/null
  cmake --build "$dir" -j "$jobs" --target kedraf >/dev/null
  settled_copy "$dir/bin/kedraf" "kedraf-$1"
}
add_ablation() {  # LABEL NAME CMAKE_OPTION...
  ablation_build "${@:2}"
  ablation_labels+=("$1")
  timed_ablations+=("$copy")
}
if [ "${ABLATION:-1}" != 0 ]; then
  add_ablation "static-pie link (plain: linked dynamically)" dynamic -DKEDRA_STATIC=OFF
  add_ablation "link-time optimisation (plain: none)" no-lto -DKEDRA_LTO=OFF
  add_ablation "names file lines laid out at once (plain: piece by piece)" plain-line-layout \
    -DKEDRA_PLAIN_FORMS=LINE_LAYOUT
  add_ablation "names file gathered in the listing's buffer (plain: a buffer of its own)" \
    plain-transfer-buffer -DKEDRA_PLAIN_FORMS=TRANSFER_BUFFER
  add_ablation "anonymous file linked by its handle first (plain: through /proc)" \
    plain-link-by-handle -DKEDRA_PLAIN_FORMS=LINK_BY_HANDLE
  add_ablation "complete address field placed from its right end (plain: general zero fill)" \
    plain-complete-field -DKEDRA_PLAIN_FORMS=COMPLETE_FIELD
  add_ablation "plain lines read at once (plain: every record byte by byte)" \
    plain-line-in-buffer -DKEDRA_PLAIN_FORMS=LINE_IN_BUFFER
  # Timed on the listing of NUL bytes alone, where its gain lies.
  ablation_build plain-nul-skip -DKEDRA_PLAIN_FORMS=NUL_SKIP
  plain_nul_skip=$copy
fi

# A listing of $2 records in $1: a title, column headings, station lines.
make_listing() {
  awk -v records="$2" -f bench/bench_listing.awk >"$1"
}
export TEMPFILE=STATIONS.LST

# Runs kedraf once in $1 (which holds STATIONS) and says what went wrong, if
# anything; leaves the names file's line count in `lines`.
check_run() {
  rm -f "$1/TEMPFILE.KDR"
  local status=0
  (cd "$1" && "$kedraf" >/dev/null </dev/null) || status=$?
  if ((status != 0)) || [ ! -f "$1/TEMPFILE.KDR" ]; then
    echo "kedraf failed on the listing in $1 (exit status $status, TEMPFILE.KDR" \
      "$([ -f "$1/TEMPFILE.KDR" ] && echo written || echo missing))" >&2
  fi
  lines=$([ -f "$1/TEMPFILE.KDR" ] && tr -cd '\n' <"$1/TEMPFILE.KDR" | wc -c || echo 0)
}

# The alternating runs in directory $1: kedraf, /bin/true and the floors.
# The floors write as many bytes as the names file holds, and replace a file
# of their own, as kedraf replaces the names file of the run before.
time_runs() {
  local bytes=49152
  [ -f "$1/TEMPFILE.KDR" ] && bytes=$(wc -c <"$1/TEMPFILE.KDR")
  : >"$1/FLOOR.KDR"
  (cd "$1" && KEDRA_FLOOR_LISTING=STATIONS KEDRA_FLOOR_OUTPUT=FLOOR.KDR \
    KEDRA_FLOOR_BYTES=$bytes "$timer" "$runs" "$timed_kedraf" "$timed_true" "${timed_floors[@]}" \
    "${timed_ablations[@]}")
}

us() { awk -v ns="$1" 'BEGIN { printf "%.1f", ns / 1000 }'; }
ratio_of() { awk -v top="$1" -v bottom="$2" 'BEGIN { printf "%.3f", top / bottom }'; }

# Prints the figures of one timer's output ($2) for the directory $1, against
# the goal $3 (to floor (b)).
report_times() {
  local figures=$2
  value() { sed -n "s/^$1=//p" <<<"$figures"; }
  # The least and the greatest median of program $1 after each predecessor.
  after_range() {
    sed -n "s/^$1_after_[a-z]_median_ns=//p" <<<"$figures" | sort -n |
      awk 'NR == 1 { low = $1 } { high = $1 } END { printf "%.1f-%.1f us", low / 1000, high / 1000 }'
  }
  echo "wall time in $1 ($(df -T "$1" | awk 'NR == 2 { print $2 }')), median of $runs rounds, $(value order) every round:"
  echo "  kedraf     $(us "$(value a_median_ns)") us  (runs that failed: $(value a_failed_runs))"
  echo "  /bin/true  $(us "$(value b_median_ns)") us"
  echo "  floor (a)  $(us "$(value c_median_ns)") us  blocks of 512 bytes, temp + rename; $(value ratio_c) × /bin/true"
  echo "  floor (b)  $(us "$(value d_median_ns)") us  one read, one write, temp + rename; $(value ratio_d) × /bin/true"
  echo "  floor (c)  $(us "$(value e_median_ns)") us  (b) with O_TMPFILE + linkat + rename; $(value ratio_e) × /bin/true"
  echo "  kedraf     $(value ratio_a_d) × floor (b) (goal: at most $3); $(value ratio_a_c) × floor (a), $(value ratio_a_e) × floor (c)"
  echo "  kedraf     $(value ratio) × /bin/true (shown, no goal)"
  echo "  medians after each predecessor: kedraf $(after_range a), floor (b) $(after_range d)"
  echo "  floors that failed: $(value c_failed_runs), $(value d_failed_runs), $(value e_failed_runs)"
  local i key keys=(f g h i j k l m)
  for i in "${!ablation_labels[@]}"; do
    key=${keys[i]}
    echo "  ablation: ${ablation_labels[i]}: plain $(us "$(value "${key}_median_ns")") us," \
      "kedraf $(us "$(value a_median_ns)") us, kedraf $(ratio_of "$(value a_median_ns)" "$(value "${key}_median_ns")") × plain" \
      "(runs that failed: $(value "${key}_failed_runs"))"
  done
}

make_listing "$work/STATIONS" 1000
cp "$work/STATIONS" "$shm/STATIONS"
mkdir "$work/big"
make_listing "$work/big/STATIONS" 5000
check_run "$work"
check_run "$shm"
disk_figures=$(time_runs "$work")
shm_figures=$(time_runs "$shm")

# Peak resident memory of one run in $1, from GNU time (a small parent, so
# that little of its own memory counts toward the child's).
peak_kb() {
  (cd "$1" && /usr/bin/time -f %M -o "$tools/peak" "${@:2}" >/dev/null </dev/null) || true
  tail -n 1 "$tools/peak"
}
disk_peak_kb=$(peak_kb "$work" "$kedraf")
true_peak_kb=$(peak_kb "$work" /bin/true)

instructions() {  # DIR [PROGRAM]: the whole process's instruction count under callgrind
  (cd "$1" && valgrind --tool=callgrind --callgrind-out-file="$tools/callgrind.out" \
    "${2:-$kedraf}" >/dev/null 2>"$tools/callgrind.log" </dev/null) || true
  sed -n 's/^totals: *\([0-9]*\).*/\1/p; s/^summary: *\([0-9]*\).*/\1/p' "$tools/callgrind.out" | head -n 1
}
ir=$(instructions "$work")
ir_big=$(instructions "$work/big")
ablation_ir=()
for program in "${timed_ablations[@]}"; do ablation_ir+=("$(instructions "$work" "$program")"); done

# The largest listing: 1000 lines of 40000 bytes, each cut to 32766.
mkdir "$work/largest"
awk 'BEGIN {
  line = ""
  while (length(line) < 40000) line = line "1234567 STATION [1A2B] [1B2C3D4E] "
  line = substr(line, 1, 40000)
  for (i = 1; i <= 1000; i++) printf "%s\r\n", line
}' >"$work/largest/STATIONS"
largest_kb=$(peak_kb "$work/largest" "$kedraf")
rm -rf "$work/largest"

# Seconds of one warm run of kedraf in $1 (a second run; the first warms the
# cache), or "over 120" when it takes longer.
one_warm_run() {  # DIR [PROGRAM]
  local program=${2:-$kedraf}
  (cd "$1" && timeout 120 "$program" >/dev/null </dev/null) || true
  local start end
  start=$(date +%s%N)
  if (cd "$1" && timeout 120 "$program" >/dev/null </dev/null); then
    end=$(date +%s%N)
    awk -v ns=$((end - start)) 'BEGIN { printf "%.3f s", ns / 1e9 }'
  else
    echo "over 120 s or failed"
  fi
}

echo "machine: $(lscpu 2>/dev/null | sed -n 's/^Model name: *//p' | head -n 1), $(nproc) CPUs, $(uname -sr)"
echo "listing: 1000 records (title, headings, 998 station lines); TEMPFILE.KDR lines: $lines"
echo "timed programs: each copied in one write into $bins and left resident" \
  "(fdatasync, no eviction): $resident_pages of $settled_pages pages resident after the copy"
report_times "$work" "$disk_figures" 1.12
report_times "$shm" "$shm_figures" 1.22
echo "instructions, whole process under callgrind:"
echo "  1000 records  ${ir:-?}   (goal: at most 500000)"
echo "  5000 records  ${ir_big:-?}   (1000 of them read: should equal the line above closely)"
for i in "${!ablation_labels[@]}"; do
  echo "  ablation: ${ablation_labels[i]}: plain ${ablation_ir[i]:-?}"
done
echo "peak resident memory (GNU time):"
echo "  kedraf     ${disk_peak_kb:-?} kB   (goal: at most 4096 kB)"
echo "  /bin/true  ${true_peak_kb:-?} kB   (dynamically linked)"
echo "  kedraf, 1000 lines of 40000 bytes  ${largest_kb:-?} kB   (goal: at most 49152 kB)"

if [ "${PATHOLOGICAL:-1}" != 0 ]; then
  mkdir "$work/nul" "$work/holes"
  dd if=/dev/zero of="$work/nul/STATIONS" bs=1M count=1024 status=none
  truncate -s 20G "$work/holes/STATIONS"
  echo "pathological listings, one warm run each (goal: under 1 s):"
  echo "  1 GiB of NUL bytes on disk   $(one_warm_run "$work/nul")"
  if [ -n "${plain_nul_skip:-}" ]; then
    echo "  ablation: NULs passed over a word at a time (plain: byte by byte): plain $(one_warm_run "$work/nul" "$plain_nul_skip")"
  fi
  rm -rf "$work/nul"
  echo "  20 GiB sparse, all holes     $(one_warm_run "$work/holes")"
  rm -rf "$work/holes"
fi
