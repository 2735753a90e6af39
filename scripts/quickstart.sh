#!/usr/bin/env bash
# Quick start on a fresh Debian machine: installs whatever is missing, builds
# the two programs (Release) into build/, converts the sample listing
# samples/STATIONS with kedraf and shows the names file it wrote, then says
# where the programs are and, at a terminal, offers to install them into
# ~/.local/bin.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
((jobs <= 8)) || jobs=8

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs" --target kedra2 kedraf

# kedraf reads the file that TEMPFILE names less its extension, and writes
# TEMPFILE.KDR in its working directory. The working directory counts toward
# the 129 characters that a full name may have (C:\ + directory + \TEMPFILE.KDR),
# so a clone in a deep directory converts in a short scratch directory instead.
# build/quickstart gets its copy of the listing either way, for the README's
# usage lines.
mkdir -p build/quickstart
cp samples/STATIONS build/quickstart/STATIONS
scratch=$root/build/quickstart
if ((${#scratch} > 114)); then
  scratch=$(mktemp -d /tmp/kedra.XXXXXX)
  cp samples/STATIONS "$scratch/STATIONS"
fi
rm -f "$scratch/TEMPFILE.KDR"

# The sample's last line, "End of list: ...", is a record like any other
# after the first station line: it becomes an entry, and kedraf says so on
# standard error.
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

echo "== The programs are $root/build/bin/kedra2 and $root/build/bin/kedraf"
bin=$HOME/.local/bin
if [ -t 0 ] && [ -t 1 ] && ! command -v kedraf >/dev/null; then
  read -r -p "Install them into $bin, and their man pages into ~/.local/share/man? [y/N] " answer
  if [[ $answer == [yY]* ]]; then
    cmake --install build --prefix "$HOME/.local" >/dev/null
    echo "Installed; man kedra2 and man kedraf tell the whole story."
    case ":$PATH:" in
      *":$bin:"*) ;;
      *) echo "$bin is not on your PATH yet: export PATH=\"$bin:\$PATH\"" ;;
    esac
    exit 0
  fi
fi
if ! command -v kedraf >/dev/null; then
  echo "To run them by name: export PATH=\"$root/build/bin:\$PATH\""
  echo "or install them: cmake --install build --prefix ~/.local (into ~/.local/bin)"
fi
