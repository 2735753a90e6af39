#!/usr/bin/env bash
# The conversion of two builds compared on the same listings: OLD_COMMIT is
# built from its own tree, unpacked into a temporary folder (nothing of it is
# kept in this tree), and compared with the programs of BUILD_DIR. Every
# listing is converted by kedraf (the first-bracket search) and kedra2 (from
# column 8, its answers given on standard input) of each build; the names
# files, the console output, standard error and the exit status must be the
# same, byte for byte. The listings: every file of the fuzz corpora (fuzz/corpus/*/*), as it
# is and, for the listing target, without the two bytes that steer the
# fuzzer's reads; then COUNT random listings (bench/random_listings.py).
#   bash bench/conversion_differential.sh OLD_COMMIT [BUILD_DIR] [COUNT]
# BUILD_DIR defaults to build/, COUNT to 10000, SEED (environment) to 1; a
# listing that differs is kept in KEPT_DIR (default /tmp/kedra-differs).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
old_commit=${1:?usage: conversion_differential.sh OLD_COMMIT [BUILD_DIR] [COUNT]}
build=$(realpath "${2:-build}")
count=${3:-10000}
shards=4
kept=${KEPT_DIR:-/tmp/kedra-differs}
for program in kedraf kedra2; do
  [ -x "$build/bin/$program" ] || { echo "no $program in $build/bin" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kedra-differential.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "building $old_commit in $work/old"
mkdir "$work/old"
git -C "$root" archive "$old_commit" | tar -x -C "$work/old"
cmake -S "$work/old" -B "$work/old/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DKEDRA_TESTS=OFF -DKEDRA_BENCH=OFF >/dev/null
cmake --build "$work/old/build" -j 4 --target kedraf kedra2 >/dev/null

listings=$work/listings
mkdir "$listings"
corpus_files=0
for file in fuzz/corpus/*/*; do
  [ -f "$file" ] || continue
  name=$(basename "$(dirname "$file")")-$(basename "$file")
  cp "$file" "$listings/corpus-$name"
  corpus_files=$((corpus_files + 1))
  if [[ $file == fuzz/corpus/listing_fuzz/* ]]; then
    tail -c +3 "$file" >"$listings/corpus-$name-listing"
    corpus_files=$((corpus_files + 1))
  fi
done
python3 bench/random_listings.py "$listings" "$count" "${SEED:-1}"

# Runs both programs of build $1 on listing $2 in folder $3, then moves the
# names files, the console output and the exit statuses to folder $4. Both
# builds run in the same folder, since what a run tells on standard error
# names the listing's path.
convert() {
  local bin=$1 listing=$2 dir=$3 results=$4 status
  rm -f "$dir"/* "$results"/*
  cp "$listing" "$dir/STATIONS"
  status=0
  (cd "$dir" && TEMPFILE=STATIONS.LST "$bin/kedraf" >kedraf.out 2>kedraf.err </dev/null) || status=$?
  echo "$status" >"$dir/kedraf.status"
  status=0
  (cd "$dir" && printf 'STATIONS\rOUT.KDR\r' | "$bin/kedra2" >kedra2.out 2>kedra2.err) || status=$?
  echo "$status" >"$dir/kedra2.status"
  rm "$dir/STATIONS"
  mv "$dir"/* "$results/"
}

# Compares every listing whose number modulo $shards is $1; prints the names
# of those that differ.
compare_shard() {
  local shard=$1 index=0 listing
  local run_dir=$work/run-$shard old_dir=$work/old-$shard new_dir=$work/new-$shard
  mkdir -p "$run_dir" "$old_dir" "$new_dir"
  for listing in "$listings"/*; do
    if ((index++ % shards == shard)); then
      convert "$work/old/build/bin" "$listing" "$run_dir" "$old_dir"
      convert "$build/bin" "$listing" "$run_dir" "$new_dir"
      if ! diff -r "$old_dir" "$new_dir" >/dev/null; then
        echo "differs: $(basename "$listing")"
        mkdir -p "$kept"
        cp "$listing" "$kept/"
      fi
    fi
  done
}

for ((shard = 0; shard < shards; shard++)); do compare_shard "$shard" >"$work/shard-$shard" & done
wait
differing=$(cat "$work"/shard-* | wc -l)
cat "$work"/shard-*
total=$((corpus_files + count))
echo "listings: $total ($corpus_files from the fuzz corpora, $count random, seed ${SEED:-1});" \
  "converted by kedraf and kedra2 of $old_commit and of $build: $differing differ"
((differing == 0))
