#!/usr/bin/env bash
# The Windows zip that cpack makes holds both programs, the README and the
# licence, under one folder.
#   zip_test.sh BUILD_DIR
set -euo pipefail
build=$1
(cd "$build" && cpack -G ZIP >/dev/null)
zip_file=$(ls "$build"/kedra-*-windows-x86_64.zip)
listing=$(unzip -Z1 "$zip_file" | grep -v '/$' | sort)
folder=$(basename "$zip_file" .zip)
want=$(printf '%s\n' "$folder/LICENSE" "$folder/README.md" "$folder/bin/kedra2.exe" \
  "$folder/bin/kedraf.exe" | sort)
if [ "$listing" != "$want" ]; then
  printf 'zip holds:\n%s\nexpected:\n%s\n' "$listing" "$want" >&2
  exit 1
fi
# Statically linked: the programs load only DLLs of Windows itself, none of
# the compiler's run-time (libstdc++, libgcc, libwinpthread).
objdump=${KEDRA_OBJDUMP:-x86_64-w64-mingw32-objdump}
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
unzip -q "$zip_file" -d "$unpacked"
for exe in kedra2 kedraf; do
  dlls=$("$objdump" -p "$unpacked/$folder/bin/$exe.exe" | sed -n 's/^\s*DLL Name: //p')
  [ -n "$dlls" ] || { echo "$exe.exe: no imports found" >&2; exit 1; }
  if grep -Eiq 'libstdc|libgcc|winpthread' <<<"$dlls"; then
    printf '%s.exe loads:\n%s\n' "$exe" "$dlls" >&2
    exit 1
  fi
done
