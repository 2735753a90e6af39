#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test; then builds
# again with AddressSanitizer and UndefinedBehaviorSanitizer and runs every
# test again; then cross-builds the Windows programs and runs their tests
# under Wine, in a Wine prefix of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
((jobs <= 8)) || jobs=8

run_build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DKEDRA_WERROR=ON -DKEDRA_BENCH=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 300
}

run_build build/ci
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_build build/ci-sanitize -DKEDRA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug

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
