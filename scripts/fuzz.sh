#!/usr/bin/env bash
# Builds the fuzz targets with clang (build/fuzz) and runs each of them for
# SECONDS (default 60), all at once, each from its seed corpus in
# fuzz/corpus/<target>/. Fails when any target finds a fault; the input that
# found it is kept in build/fuzz/artifacts/.
#
#   bash scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
dir=build/fuzz

cmake -S . -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKEDRA_FUZZ=ON -DKEDRA_TESTS=OFF \
  -DKEDRA_WERROR=ON >/dev/null
jobs=$(nproc)
((jobs > 8)) && jobs=8
cmake --build "$dir" -j "$jobs"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$dir/artifacts"

declare -A pids
for target in "$dir"/bin/*_fuzz; do
  name=$(basename "$target")
  # The run's finds go to a scratch corpus; the seeds in the repository stay.
  mkdir -p "$work/$name"
  # Keyboard input past a few entries finds nothing new and slows each run.
  extra=()
  [[ $name == line_editor_fuzz ]] && extra=(-max_len=1024)
  "$target" "${extra[@]}" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$dir/artifacts/$name-" "$work/$name" "fuzz/corpus/$name" \
    >"$work/$name.log" 2>&1 &
  pids[$name]=$!
done

failed=0
for name in $(printf '%s\n' "${!pids[@]}" | sort); do
  if wait "${pids[$name]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$name.log")
    echo "$name: ${runs:-?} executions in ${seconds}s, no fault"
  else
    failed=1
    echo "$name: FAULT" >&2
    tail -n 60 "$work/$name.log" >&2
  fi
done
exit "$failed"
