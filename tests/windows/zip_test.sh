#!/usr/bin/env bash
# The Windows zip that cpack makes holds both programs, the text for
# Windows, the sample listing and the licence, under one folder. The text
# has Windows line ends and the release's version and bug-report address,
# and the commands it gives for cmd.exe work as written, run by Wine's
# cmd.exe in the unzipped folder.
#   zip_test.sh BUILD_DIR
set -euo pipefail
build=$1
version=${KEDRA_VERSION:?} address=${KEDRA_BUG_REPORT_ADDRESS:?}
wine_run=${KEDRA_WINE_RUN:-$(realpath "$(dirname "$0")/../../scripts/wine-run.sh")}
(cd "$build" && cpack -G ZIP >/dev/null)
zip_file=$build/kedra-$version-windows-x86_64.zip
listing=$(unzip -Z1 "$zip_file" | grep -v '/$' | sort)
folder=$(basename "$zip_file" .zip)
want=$(printf '%s\n' "$folder/LICENSE" "$folder/README.txt" "$folder/STATIONS" \
  "$folder/bin/kedra2.exe" "$folder/bin/kedraf.exe" | sort)
if [ "$listing" != "$want" ]; then
  printf 'zip holds:\n%s\nexpected:\n%s\n' "$listing" "$want" >&2
  exit 1
fi
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
unzip -q "$zip_file" -d "$unpacked"
top=$unpacked/$folder
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Statically linked: the programs load only DLLs of Windows itself, none of
# the compiler's run-time (libstdc++, libgcc, libwinpthread).
objdump=${KEDRA_OBJDUMP:-x86_64-w64-mingw32-objdump}
for exe in kedra2 kedraf; do
  dlls=$("$objdump" -p "$top/bin/$exe.exe" | sed -n 's/^\s*DLL Name: //p')
  [ -n "$dlls" ] || fail "$exe.exe: no imports found"
  grep -Eiq 'libstdc|libgcc|winpthread' <<<"$dlls" && fail "$exe.exe loads: $dlls"
done

readme=$top/README.txt
cmp -s "$top/STATIONS" "$(dirname "$0")/../../samples/STATIONS" || fail "STATIONS is not the sample listing"
grep -qv $'\r$' "$readme" && fail "README.txt has lines without CR LF: $(grep -nv $'\r$' "$readme" | head -n 3)"
[ "$(head -n 1 "$readme")" = "KEDRA $version for Windows"$'\r' ] || fail "README.txt begins: $(head -n 1 "$readme")"
grep -qxF "Report bugs to: $address"$'\r' "$readme" || fail "README.txt does not give the address $address"
grep -q '@' <<<"$(grep -v "$address" "$readme")" && fail "README.txt holds an unconfigured @NAME@"

# README.txt's commands for cmd.exe, each given on a line of its own.
given() {
  for command in "$@"; do
    grep -qxF "    $command"$'\r' "$readme" || fail "README.txt does not give the command: $command"
  done
}
kedraf_commands=('set TEMPFILE=STATIONS.LST' '.\bin\kedraf.exe' 'type TEMPFILE.KDR')
kedra2_command='.\bin\kedra2.exe < ANSWERS.TXT'
given "${kedraf_commands[@]}" "$kedra2_command" '$env:TEMPFILE = "STATIONS.LST"'
printf '%s\r\n' '@echo off' "${kedraf_commands[@]}" "$kedra2_command" >"$top/RUN.BAT"
printf 'STATIONS\r\nOUT.KDR\r\n' >"$top/ANSWERS.TXT"
# The station line that README.txt shows, as the names file holds it.
example=$(grep -m 1 -- '-1B-2C-3D-4E ' "$readme" | sed 's/^    //')
(cd "$top" && "$wine_run" cmd /c RUN.BAT </dev/null >"$unpacked/run.out") || fail "RUN.BAT ended with status $?"
grep -qxF "$example" "$unpacked/run.out" || fail "cmd.exe's type shows no '$example': $(cat -A "$unpacked/run.out")"
grep -qxF "$example" "$top/TEMPFILE.KDR" || fail "kedraf.exe's TEMPFILE.KDR holds no '$example'"
cmp -s "$top/OUT.KDR" "$top/TEMPFILE.KDR" || fail "kedra2.exe's OUT.KDR is not kedraf.exe's TEMPFILE.KDR"
((failures == 0))
