#!/usr/bin/env bash
# Installs, with apt-get, whatever of a set of packages this machine lacks,
# and says which packages the set holds.
#   bash scripts/install-deps.sh build    what building and running the programs needs
#   bash scripts/install-deps.sh package  what building their Debian package needs besides
#   bash scripts/install-deps.sh test     what the tests, the cross builds and the fuzz
#                                         targets need besides
#   bash scripts/install-deps.sh          all three
# The quick start installs the first set, scripts/package.sh the second, and
# the test command all three.
set -euo pipefail

build=(cmake g++ ninja-build)
package=(dpkg-dev)
# GoogleTest and Google Benchmark; libvterm, tmux and screen for the
# terminal tests; strace, acl, attr, e2fsprogs and FUSE (the faulty file
# system) for the fault rows on the real host; lintian, mandoc and man-db
# for the package and its man pages; clang for the fuzz targets; the cross
# compilers, qemu and GoogleTest's sources for i386 and s390x; mingw-w64,
# Wine and unzip for Windows.
test=(libgtest-dev libgmock-dev googletest libbenchmark-dev libvterm-dev pkg-config tmux screen
      strace util-linux acl attr e2fsprogs fuse3 libfuse3-dev valgrind time file python3 patch
      lintian mandoc man-db
      clang libclang-rt-14-dev
      g++-i686-linux-gnu g++-s390x-linux-gnu qemu-user-static
      g++-mingw-w64-x86-64-posix wine64 unzip)

case "${1:-all}" in
  build) packages=("${build[@]}") ;;
  package) packages=("${package[@]}") ;;
  test) packages=("${test[@]}") ;;
  all) packages=("${build[@]}" "${package[@]}" "${test[@]}") ;;
  *)
    echo "usage: bash scripts/install-deps.sh [build|package|test]" >&2
    exit 2
    ;;
esac

if (($#)); then
  echo "packages of the $1 set: ${packages[*]}"
else
  echo "packages of the build, package and test sets: ${packages[*]}"
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]} == 0)); then
  echo "all installed"
  exit 0
fi
echo "installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
