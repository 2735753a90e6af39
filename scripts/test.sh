#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test; then builds
# again with AddressSanitizer and UndefinedBehaviorSanitizer and runs every
# test again; then cross-builds for 32-bit x86 (run natively) and big-endian
# s390x (run under qemu) and runs their tests; then cross-builds the Windows
# programs and runs their tests under Wine, in a Wine prefix of its own.
# First it installs what the builds and the tests need and is missing: the
# quick start installs only what building the programs needs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
((jobs <= 8)) || jobs=8

run_build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DKEDRA_WERROR=ON -DKEDRA_BENCH=ON -DKEDRA_TESTS=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 300
}

run_build build/ci
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_build build/ci-sanitize -DKEDRA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug

# The Linux cross builds: a 32-bit one, run natively, and a big-endian one,
# run under qemu. Each says how its programs link and which tests it leaves
# out, and why.
for target in i686-linux-gnu s390x-linux-gnu; do
  echo "== $target"
  cmake -S . -B "build/$target" -G Ninja -DKEDRA_WERROR=ON -DKEDRA_BENCH=ON -DKEDRA_TESTS=ON \
    -DCMAKE_TOOLCHAIN_FILE="cmake/$target.cmake" |
    grep -E '^-- (Programs link|Tests? left out|Benchmarks left out)' || true
  if [ "$target" = s390x-linux-gnu ]; then
    echo "-- Skipped: KEDRAF's environment-order cases, since qemu hands a program its" \
      "environment in reverse order; they run in the native builds"
  fi
  run_build "build/$target" -DCMAKE_TOOLCHAIN_FILE="cmake/$target.cmake"
done

# The Windows build: its Wine prefix is made in a temporary folder, once for
# the whole run, with one Wine server for the whole run, stopped at the end.
# What Wine's server and services say is kept in the build folder.
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/kedra-wine.XXXXXX")
export WINEPREFIX KEDRA_WINE_SERVER_LOG=$PWD/build/windows/wine-server.log
trap 'scripts/wine-run.sh --stop-server; rm -rf "$WINEPREFIX"' EXIT
rm -f "$KEDRA_WINE_SERVER_LOG"
scripts/wine-run.sh --start-server
run_build build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DKEDRA_LINUX_BIN_DIR="$PWD/build/ci/bin"
