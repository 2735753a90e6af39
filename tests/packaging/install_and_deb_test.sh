#!/usr/bin/env bash
# Installs a finished build into a temporary prefix and checks that both
# programs and both man pages are there and the pages are well formed; then
# builds the Debian package from the same build, has lintian check it, and
# unpacks it into a throwaway tree: the programs stripped with their build
# IDs, the installed kedraf converting the sample listing as the build's own
# does, the compressed man pages shown by man, the changelog and copyright.
#   install_and_deb_test.sh BUILD_DIR
set -euo pipefail
build=$1
source_dir=${KEDRA_SOURCE_DIR:?}
source "$(dirname "$0")/common.sh"

programs=(kedra2 kedraf)
# The target's objcopy, and the emulator that runs its programs here, if any.
objcopy=${KEDRA_OBJCOPY:-objcopy}
read -r -a emulator <<<"${KEDRA_EMULATOR:-}"
pages=(kedra2.1 kedraf.1)

# No text of the programs may be one left to fill in later. The debugging
# information is left out: it names the standard library's std::placeholders.
for p in "${programs[@]}"; do
  "$objcopy" --strip-debug "$build/bin/$p" "$scratch/$p.nodebug"
  if grep -aio '[^[:cntrl:]]*placeholder[^[:cntrl:]]*' "$scratch/$p.nodebug"; then
    fail "the built $p holds the word placeholder"
  fi
done

prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log"
for p in "${programs[@]}"; do
  [ -f "$prefix/bin/$p" ] && [ -x "$prefix/bin/$p" ] || fail "cmake --install gave no program bin/$p"
done
[ -f "$prefix/share/doc/kedra/copyright" ] || fail "cmake --install gave no share/doc/kedra/copyright"
for page in "${pages[@]}"; do
  f=$prefix/share/man/man1/$page
  if [ ! -f "$f" ]; then
    fail "cmake --install gave no man page share/man/man1/$page"
    continue
  fi
  lint=$(mandoc -Tlint -W warning "$f" 2>&1) || fail "mandoc -Tlint $page: $lint"
  name=${page%.1}
  whatis=$(lexgrog "$f") || fail "lexgrog finds no NAME line in $page"
  [[ $whatis == *"\"$name - "* ]] || fail "lexgrog $page: $whatis"
done

deb=$(bash "$source_dir/scripts/package.sh" "$build" "$scratch/deb" | tail -n 1)
if [ ! -f "$deb" ]; then
  fail "scripts/package.sh built no .deb"
  exit 1
fi

# lintian prints nothing for a package it finds no fault in, at every level
# down to its pedantic remarks and experimental tags. Its remark about
# running as root goes to standard error and says nothing of the package.
# The programs of a release link statically; those linked dynamically come
# from a test build (the sanitizers' Debug build, or KEDRA_STATIC=OFF), whose
# package is no release: lintian's remarks that its programs lack the
# hardening of a dynamic release build (_FORTIFY_SOURCE, which needs
# optimisation, and immediate binding) are left to such a build's own flags.
tags=$(lintian -I -E --pedantic --fail-on error,warning "$deb" 2>"$scratch/lintian.err") ||
  tags+=$'\n'"(lintian failed)"
if [ -z "${KEDRA_STATIC_LINK_OPTION:-}" ]; then
  tags=$(grep -Ev '^I: [^ ]+ hardening-no-(fortify-functions|bindnow) ' <<<"$tags" || true)
fi
if [ -n "$tags" ]; then
  fail "lintian $deb:"$'\n'"$tags"$'\n'"$(cat "$scratch/lintian.err")"
fi

root=$scratch/root
dpkg-deb -x "$deb" "$root"
usr=$root/usr

for p in "${programs[@]}"; do
  f=$usr/bin/$p
  if [ ! -x "$f" ]; then
    fail "the .deb holds no executable /usr/bin/$p"
    continue
  fi
  readelf -S -W "$f" | grep -Eq '\.symtab|\.debug_' && fail "/usr/bin/$p in the .deb is not stripped"
  built_id=$(readelf -n "$build/bin/$p" | sed -n 's/^ *Build ID: //p')
  packaged_id=$(readelf -n "$f" | sed -n 's/^ *Build ID: //p')
  [ -n "$built_id" ] && [ "$packaged_id" = "$built_id" ] ||
    fail "/usr/bin/$p has build ID '$packaged_id', the build's program '$built_id'"
  grep -aiq placeholder "$f" && fail "/usr/bin/$p in the .deb holds the word placeholder"
done

# The installed kedraf and the build's own, each on the sample listing in a
# directory of its own: the same names file, the same console text.
for who in installed built; do
  mkdir "$scratch/$who"
  cp "$source_dir/samples/STATIONS" "$scratch/$who/STATIONS"
done
status=0
(cd "$scratch/installed" && TEMPFILE=STATIONS.LST "${emulator[@]}" "$usr/bin/kedraf" >console.txt </dev/null) ||
  status=$?
((status == 0)) || fail "the installed kedraf ended with status $status"
(cd "$scratch/built" && TEMPFILE=STATIONS.LST "${emulator[@]}" "$build/bin/kedraf" >console.txt </dev/null) || true
for f in TEMPFILE.KDR console.txt; do
  if [ ! -f "$scratch/installed/$f" ]; then
    fail "the installed kedraf left no $f"
  elif ! cmp -s "$scratch/installed/$f" "$scratch/built/$f"; then
    fail "the installed kedraf's $f differs from the build's: $(diff <(cat -A "$scratch/built/$f") \
      <(cat -A "$scratch/installed/$f") | head -n 20)"
  fi
done

for page in "${pages[@]}"; do
  f=$usr/share/man/man1/$page.gz
  if [ ! -f "$f" ]; then
    fail "the .deb holds no /usr/share/man/man1/$page.gz"
    continue
  fi
  # gzip -9n: the same bytes as the page compressed here, no name, no time.
  cmp -s "$f" <(gzip -9n -c "$build/man/$page") || fail "$page.gz is not the page as gzip -9n gives it"
  text=$(MANWIDTH=80 man --warnings -l "$f" 2>"$scratch/man.err") || fail "man -l $page.gz failed"
  [ -s "$scratch/man.err" ] && fail "man -l $page.gz warns: $(cat "$scratch/man.err")"
  for section in "EXIT STATUS" EXAMPLES "REPORTING BUGS"; do
    grep -q "^$section" <<<"$text" || fail "man -l $page.gz shows no $section section"
  done
  # The page and --help agree: the usage line is the page's synopsis, and
  # both give the same address for bug reports and the same version.
  name=${page%.1}
  help=$("${emulator[@]}" "$usr/bin/$name" --help)
  synopsis=$(sed -n '/^SYNOPSIS/,/^[A-Z]/p' <<<"$text" | sed 's/^ *//')
  usage=$(sed -n 's/^Usage: //p' <<<"$help")
  grep -qxF "$usage" <<<"$synopsis" || fail "$page's SYNOPSIS lacks --help's usage '$usage': $synopsis"
  address=$(sed -n 's/^Report bugs to: //p' <<<"$help")
  [ -n "$address" ] && grep -qF "$address." <<<"$text" ||
    fail "$page does not give --help's bug address '$address'"
  version=$("${emulator[@]}" "$usr/bin/$name" --version | head -n 1)
  footer=$(tail -n 1 <<<"$text")
  [[ $version == "$name (KEDRA) $(dpkg-deb --field "$deb" Version)" && $footer == "kedra ${version##* } "* ]] ||
    fail "$page's footer '$footer' is not of the version '$version'"
done

doc=$usr/share/doc/kedra
cmp -s "$doc/copyright" "$build/deb/copyright" || fail "the .deb's copyright file is not the build's"
grep -qx "Upstream-Contact: $address" "$doc/copyright" || fail "the copyright file's contact is not '$address'"
cmp -s "$doc/examples/STATIONS" "$source_dir/samples/STATIONS" ||
  fail "the .deb holds no sample listing /usr/share/doc/kedra/examples/STATIONS"
# Built-Using names the source of the C library that the build's compiler
# links statically, in Debian's form: "SOURCE (= VERSION)" clauses. Programs
# linked dynamically hold no library, and their package has no such field.
built_using=$(dpkg-deb --field "$deb" Built-Using)
if [ -n "${KEDRA_STATIC_LINK_OPTION:-}" ]; then
  libc=$(realpath "$("${KEDRA_CXX_COMPILER:?}" -print-file-name=libc.a)")
  libc_package=$(dpkg-query --search "$libc" | sed 's/: .*//')
  libc_source=$(dpkg-query --show --showformat='${source:Package} (= ${source:Version})' "$libc_package")
  [[ ", $built_using, " == *", $libc_source, "* ]] ||
    fail "Built-Using '$built_using' does not name the C library's source '$libc_source'"
  clause='[a-z0-9.+-]+ \(= [^ ,]+\)'
  [[ $built_using =~ ^$clause(, $clause)*$ ]] ||
    fail "Built-Using '$built_using' is not a list of 'SOURCE (= VERSION)'"
else
  [ -z "$built_using" ] || fail "a package of dynamically linked programs has Built-Using '$built_using'"
fi
# The newest version in the changelog is the package's own: a version that
# was raised without a changelog entry shows here.
if [ -f "$doc/changelog.gz" ]; then
  gzip -dc "$doc/changelog.gz" >"$scratch/changelog"
  newest=$(dpkg-parsechangelog -l "$scratch/changelog" -S Version 2>&1) || fail "dpkg-parsechangelog: $newest"
  version=$(dpkg-deb --field "$deb" Version)
  [ "$newest" = "$version" ] || fail "the changelog's newest version is '$newest', the package's $version"
else
  fail "the .deb holds no /usr/share/doc/kedra/changelog.gz"
fi

if ((failures)); then
  echo "--- unpacked package" >&2
  (cd "$root" && find . | sort) >&2
  exit 1
fi
echo "install tree and .deb: both programs and man pages; lintian silent; installed kedraf as the build's"
