#!/usr/bin/env bash
# Splits the wall time of a kedraf run on the bench's 1000-record listing into
# its stages, beside floor (c)'s, in one shuffled run of the process timer:
#   bash bench/stage_bench.sh [BUILD_DIR]
# kedraf is built from this commit's sources with bench/stage_exits.patch
# applied, once for each stage at which the build ends the process
# (-DKEDRA_STAGE_EXIT=N), and floor (c) once for each of its own stages
# (-DKEDRA_FLOOR_STOP=N). A stage's cost is the difference between the
# medians of the builds that end after it and before it, the end of the
# process included (the pages it touched are given back, the files it holds
# closed). BUILD_DIR (default build) gives the process timer and the settled
# copy; the kedraf built there runs whole. Floor (c) is also timed with one
# kind of work more (KEDRA_FLOOR_EXTRA_*, see bench/process_floor.cc), as
# much as kedraf does beside it, so that each kind's cost shows in the same
# rounds. RUNS (default 600) sets the rounds,
# BENCH_DIR (default /tmp) the file system; /dev/shm is timed too.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=$(realpath "${1:-build}")
for tool in kedraf kedra_process_timer kedra_settled_copy; do
  [ -x "$build/bin/$tool" ] || { echo "no $tool in $build/bin (build with -DKEDRA_BENCH=ON)" >&2; exit 1; }
done
runs=${RUNS:-600}
jobs=$(nproc)
((jobs <= 8)) || jobs=8

work=$(mktemp -d "${BENCH_DIR:-/tmp}/kedra-stages.XXXXXX")
shm=$(mktemp -d /dev/shm/kedra-stages.XXXXXX)
trap 'rm -rf "$work" "$shm"' EXIT

# The stages, in the order a run reaches them; the last is the whole run.
kedraf_stages=("start of main" "console made" "banner written, listing name derived"
  "listing opened" "table loaded" "names file opened (destination's tests, anonymous file)"
  "entries laid out" "names file committed (written, linked, renamed)" "whole run")
floor_stages=("start of main" "listing read" "bytes laid out" "anonymous file made"
  "bytes written" "whole run (linked, renamed)")
# Extra work for floor (c): the build's setting and what it stands for.
extras=("PAGES=11" "CALLS=26" "LOOPS=60000" "WINDOWS=16")
extra_labels=("11 fresh pages written (the table's text of 1000 records)"
  "26 system calls (fcntl; kedraf makes some 28 more than floor (b))"
  "360 000 instructions (as many as kedraf runs beside floor (b))"
  "1 MiB of the program's read-only data read at every 64 KiB (page faults of its file)")

sources=$work/sources
mkdir "$sources"
git archive HEAD | tar -x -C "$sources"
(cd "$sources" && patch -s -p1 <"$root/bench/stage_exits.patch")

bins=$work/bins
mkdir "$bins"
build_stage() {  # N
  local dir=$work/build-$1
  cmake -S "$sources" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEDRA_TESTS=OFF \
    -DKEDRA_BENCH=OFF -DKEDRA_FUZZ=OFF "-DCMAKE_CXX_FLAGS=-DKEDRA_STAGE_EXIT=$1" >/dev/null
  cmake --build "$dir" -j 2 --target kedraf >/dev/null
}
pids=()
for n in 1 2 3 4 5 6 7 8; do
  build_stage "$n" &
  pids+=($!)
  if ((${#pids[@]} * 2 >= jobs)); then
    wait "${pids[0]}"
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do wait "$pid"; done

settle() { "$build/bin/kedra_settled_copy" "$1" "$bins/$2" >/dev/null; }
programs=()
for n in 1 2 3 4 5 6 7 8; do
  settle "$work/build-$n/bin/kedraf" "kedraf-$n"
  programs+=("$bins/kedraf-$n")
done
settle "$build/bin/kedraf" kedraf
programs+=("$bins/kedraf")
for n in 1 2 3 4 5 0; do
  c++ -O2 -std=c++20 -static-pie -DKEDRA_FLOOR_KIND=3 -DKEDRA_FLOOR_STOP=$n \
    -o "$work/floor-$n" bench/process_floor.cc
  settle "$work/floor-$n" "floor-$n"
  programs+=("$bins/floor-$n")
done
for extra in "${extras[@]}"; do
  c++ -O2 -std=c++20 -static-pie -DKEDRA_FLOOR_KIND=3 "-DKEDRA_FLOOR_EXTRA_$extra" \
    -o "$work/floor-${extra%=*}" bench/process_floor.cc
  settle "$work/floor-${extra%=*}" "floor-${extra%=*}"
  programs+=("$bins/floor-${extra%=*}")
done

awk -v records=1000 -f bench/bench_listing.awk >"$work/STATIONS"
cp "$work/STATIONS" "$shm/STATIONS"
export TEMPFILE=STATIONS.LST

# Prints one table: the label of each stage ($2...), the median of the build
# that ends after it (us, from `medians` at offset $1) and what the stage
# itself adds.
print_stages() {
  local offset=$1 labels=("${@:2}") i previous=""
  for i in "${!labels[@]}"; do
    awk -v ns="${medians[offset + i]}" -v before="$previous" -v label="${labels[i]}" \
      'BEGIN { us = ns / 1000
               if (before == "") printf "    %8.1f            %s\n", us, label
               else printf "    %8.1f  %+8.1f  %s\n", us, us - before / 1000, label }'
    previous=${medians[offset + i]}
  done
}

# Times every program in $1 and prints the two tables.
time_stages() {
  (cd "$1" && "$bins/kedraf" >/dev/null </dev/null)
  local bytes
  bytes=$(wc -c <"$1/TEMPFILE.KDR")
  : >"$1/FLOOR.KDR"
  local figures
  figures=$(cd "$1" && KEDRA_FLOOR_LISTING=STATIONS KEDRA_FLOOR_OUTPUT=FLOOR.KDR \
    KEDRA_FLOOR_BYTES=$bytes "$build/bin/kedra_process_timer" "$runs" "${programs[@]}")
  local keys=({a..z}) i
  medians=()
  for i in "${!programs[@]}"; do
    medians+=("$(sed -n "s/^${keys[i]}_median_ns=//p" <<<"$figures")")
  done
  echo "wall time in $1 ($(df -T "$1" | awk 'NR == 2 { print $2 }')), medians of $runs shuffled rounds:"
  echo "  kedraf, ended after each stage (us; what the stage adds beside it):"
  print_stages 0 "${kedraf_stages[@]}"
  echo "  floor (c), ended after each stage:"
  print_stages "${#kedraf_stages[@]}" "${floor_stages[@]}"
  echo "  floor (c), whole, with one kind of work more (what it adds):"
  local whole=$((${#kedraf_stages[@]} + ${#floor_stages[@]} - 1)) first
  first=$((whole + 1))
  for i in "${!extras[@]}"; do
    awk -v ns="${medians[first + i]}" -v base="${medians[whole]}" -v label="${extra_labels[i]}" \
      'BEGIN { printf "    %8.1f  %+8.1f  %s\n", ns / 1000, (ns - base) / 1000, label }'
  done
}

echo "machine: $(lscpu 2>/dev/null | sed -n 's/^Model name: *//p' | head -n 1), $(nproc) CPUs, $(uname -sr)"
time_stages "$work"
time_stages "$shm"
