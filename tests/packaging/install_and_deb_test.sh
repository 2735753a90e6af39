#!/usr/bin/env bash
# Installs a finished build into a temporary prefix and checks that both
# programs and both man pages are there and the pages are well formed; then
# builds the Debian package from the same build and checks what it holds.
#   install_and_deb_test.sh BUILD_DIR
set -euo pipefail
build=$1
source_dir=${KEDRA_SOURCE_DIR:?}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

programs=(bin/kedra2 bin/kedraf)
pages=(share/man/man1/kedra2.1 share/man/man1/kedraf.1)

prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log"
for f in "${programs[@]}"; do
  [ -f "$prefix/$f" ] && [ -x "$prefix/$f" ] || fail "cmake --install gave no program $f"
done
for f in "${pages[@]}"; do
  if [ ! -f "$prefix/$f" ]; then
    fail "cmake --install gave no man page $f"
    continue
  fi
  lint=$(mandoc -Tlint -W warning "$prefix/$f" 2>&1) || fail "mandoc -Tlint $f: $lint"
  name=$(basename "$f" .1)
  whatis=$(lexgrog "$prefix/$f") || fail "lexgrog finds no NAME line in $f"
  [[ $whatis == *"\"$name - "* ]] || fail "lexgrog $f: $whatis"
  text=$(MANWIDTH=80 man -l "$prefix/$f" 2>&1) || fail "man -l $f failed: $text"
  [[ $text == *"EXIT STATUS"* ]] || fail "man -l $f shows no EXIT STATUS section"
done

deb=$(bash "$source_dir/scripts/package.sh" "$build" "$scratch/deb" | tail -n 1)
if [ ! -f "$deb" ]; then
  fail "scripts/package.sh built no .deb"
else
  contents=$(dpkg-deb --contents "$deb")
  for f in "${programs[@]}" "${pages[@]}"; do
    grep -Eq " \./usr/$f\$" <<<"$contents" || fail "the .deb holds no /usr/$f"
  done
  [ "$(dpkg-deb --field "$deb" Package)" = kedra ] || fail "the .deb is not named kedra"
  grep -Eq '^-rwxr-xr-x .* \./usr/bin/kedraf$' <<<"$contents" || fail "kedraf is not executable in the .deb"
fi

if ((failures)); then
  echo "--- installed tree" >&2
  (cd "$scratch" && find . -path ./deb/_CPack_Packages -prune -o -print) >&2
  exit 1
fi
echo "install tree and .deb hold both programs and both man pages"
