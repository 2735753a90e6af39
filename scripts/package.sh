#!/usr/bin/env bash
# Builds the Debian package of kedra with cpack and lists its files.
#   bash scripts/package.sh                     builds build/ (Release) first
#   bash scripts/package.sh BUILD_DIR [OUT_DIR] packages a build that is done
# The .deb lands in OUT_DIR (default: the build directory); its path is the
# last line printed.
set -euo pipefail
cd "$(dirname "$0")/.."
# cpack's Debian generator runs dpkg-shlibdeps, and the Built-Using field is
# found with dpkg-query: what is missing of dpkg-dev is installed first.
bash scripts/install-deps.sh package >&2
if (($# == 0)); then
  bash scripts/install-deps.sh build >&2
  jobs=$(nproc)
  ((jobs <= 8)) || jobs=8
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build -j "$jobs" --target kedra2 kedraf
  build=build
else
  build=$1
fi
out=$(realpath -m "${2:-$build}")
mkdir -p "$out"
rm -f "$out"/kedra_*.deb
if ! cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log" >&2
  exit 1
fi
debs=("$out"/kedra_*.deb)
if ((${#debs[@]} != 1)) || [ ! -f "${debs[0]}" ]; then
  echo "cpack made no single kedra_*.deb in $out" >&2
  exit 1
fi
dpkg-deb --field "${debs[0]}" Package Version Architecture Depends
dpkg-deb --contents "${debs[0]}"
echo "${debs[0]}"
