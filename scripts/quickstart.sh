#!/usr/bin/env bash
# Quick start on a fresh Debian machine: installs what building the programs
# needs and is missing (cmake, g++, ninja-build; the test command installs
# the rest), builds the two programs (Release) into build/, converts the
# sample listing samples/STATIONS with kedraf and shows the names file it
# wrote.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
((jobs <= 8)) || jobs=8

bash scripts/install-deps.sh build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs" --target kedra2 kedraf

# kedraf reads the file that TEMPFILE names less its extension, and writes
# TEMPFILE.KDR in its working directory. The working directory counts toward
# the 129 characters that a full name may have (C:\ + directory + \TEMPFILE.KDR),
# so a clone in a deep directory converts in a short scratch directory instead.
scratch=$root/build/quickstart
if ((${#scratch} > 114)); then
  scratch=$(mktemp -d /tmp/kedra.XXXXXX)
fi
mkdir -p "$scratch"
rm -f "$scratch/TEMPFILE.KDR"
cp samples/STATIONS "$scratch/STATIONS"

echo "== kedraf in $scratch with TEMPFILE=STATIONS.LST"
status=0
(cd "$scratch" && TEMPFILE=STATIONS.LST "$root/build/bin/kedraf" </dev/null) || status=$?
if ((status != 0)); then
  echo "kedraf ended with exit status $status" >&2
  exit 1
fi
if [ ! -f "$scratch/TEMPFILE.KDR" ]; then
  echo "kedraf wrote no TEMPFILE.KDR" >&2
  exit 1
fi
echo "== $scratch/TEMPFILE.KDR (cat -A: ^M\$ is the CR LF line end)"
cat -A "$scratch/TEMPFILE.KDR"
