#!/usr/bin/env bash
# The examples of the README and the man pages, run as a user types them,
# with the build's programs on PATH: kedraf over every listing of a folder,
# each into its own names file; kedra2 fed from a script; the exit status.
#   examples_test.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
source_dir=${KEDRA_SOURCE_DIR:?}
source "$(dirname "$0")/common.sh"
export PATH=$build/bin:$PATH
export TMPDIR=$scratch/tmp
mkdir "$TMPDIR"

# The names file of the sample listing, converted directly.
mkdir "$scratch/direct"
cp "$source_dir/samples/STATIONS" "$scratch/direct/"
(cd "$scratch/direct" && TEMPFILE=STATIONS.LST kedraf >/dev/null)

# A folder of listings: names that are no DOS names, one listing whose
# file is gone (a dangling link), and a TEMPFILE.KDR of the user's own.
folder="$scratch/Station listings, 2026"
mkdir "$folder"
cp "$source_dir/samples/STATIONS" "$folder/NORTH.LST"
cp "$source_dir/samples/STATIONS" "$folder/south site+annex.LST"
ln -s "$scratch/nothing" "$folder/GONE.LST"
echo "the user's own" >"$folder/TEMPFILE.KDR"

# The loop as the README and kedraf(1) give it.
cd "$folder"
for f in *.LST; do
  d=$(mktemp -d) || exit 1
  ln -s "$PWD/$f" "$d/LISTING"
  if (cd "$d" && TEMPFILE=LISTING.LST kedraf >/dev/null); then
    mv "$d/TEMPFILE.KDR" "${f%.*}.KDR"
  else
    echo "$f: not converted" >&2
  fi
  rm -r "$d"
done 2>"$scratch/loop.err"

for kdr in NORTH.KDR "south site+annex.KDR"; do
  cmp -s "$kdr" "$scratch/direct/TEMPFILE.KDR" || fail "the loop's $kdr is not the sample's names file"
done
[ -e GONE.KDR ] && fail "the loop made a GONE.KDR"
# Its standard error: kedraf's own line on the missing listing, before the
# loop's; and of each sample converted, that its trailer line gave no address.
loop_err=$(cat "$scratch/loop.err")
grep -Fxq "kedraf: $scratch/nothing: No such file or directory (TEMPFILE is LISTING.LST; its extension is removed)" \
  <<<"$loop_err" || fail "the loop's standard error does not say why GONE.LST failed: $loop_err"
grep -A1 -F "$scratch/nothing:" <<<"$loop_err" | tail -1 | grep -Fxq "GONE.LST: not converted" ||
  fail "the loop's own line does not follow kedraf's: $loop_err"
(($(grep -c 'gave no node address from square brackets .*: record 16$' <<<"$loop_err") == 2)) ||
  fail "the loop's standard error does not tell the samples' trailer lines: $loop_err"
(($(wc -l <<<"$loop_err") == 4)) || fail "the loop reported more: $loop_err"
[ "$(cat TEMPFILE.KDR)" = "the user's own" ] || fail "the loop changed the folder's TEMPFILE.KDR"
[ -z "$(ls -A "$TMPDIR")" ] || fail "the loop left scratch directories: $(ls -A "$TMPDIR")"

# kedra2 from a script: each answer ended by CR LF, the status and the
# closing line tested.
mkdir "$scratch/kedra2" && cd "$scratch/kedra2"
cp "$source_dir/samples/STATIONS" .
if printf '%s\r\n' STATIONS OUT.KDR | kedra2 >kedra2.log &&
  grep -q 'OUT.KDR file created' kedra2.log; then
  [ "$(head -c 8 OUT.KDR)" = '$NETWORK' ] || fail "kedra2's OUT.KDR is no names file"
else
  fail "kedra2 from a script did not write OUT.KDR: $(cat -A kedra2.log)"
fi
# A Ctrl-C among the answers: status 0, yet no file, which the closing line
# tells.
status=0
printf 'STAT\003IONS\r\nBREAK.KDR\r\n' | kedra2 >kedra2.log || status=$?
((status == 0)) || fail "kedra2 after Ctrl-C ended with status $status"
[ -e BREAK.KDR ] && fail "kedra2 after Ctrl-C made BREAK.KDR"
grep -q 'BREAK.KDR file created' kedra2.log && fail "kedra2 after Ctrl-C reported BREAK.KDR"
# A listing that is not there: refused, the input ends, status 1, no file.
status=0
printf '%s\r\n' MISSING NONE.KDR | kedra2 >kedra2.log || status=$?
((status == 1)) || fail "kedra2 on a missing listing ended with status $status"
[ -e NONE.KDR ] && fail "kedra2 on a missing listing made NONE.KDR"

((failures == 0)) || exit 1
echo "examples: the kedraf loop over a folder, kedra2 from a script, exit status"
