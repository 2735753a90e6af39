#!/usr/bin/env bash
# The sample listing converted by both programs of the Linux build and of
# the Windows build (under Wine): the names files and the console output,
# redirected, must be the same bytes.
#   sample_test.sh LINUX_BIN_DIR WINDOWS_BIN_DIR LISTING
set -euo pipefail
linux_bin=$(realpath "$1") windows_bin=$(realpath "$2") listing=$(realpath "$3")
wine_run=${KEDRA_WINE_RUN:-$(realpath "$(dirname "$0")/../../scripts/wine-run.sh")}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run_both() {  # NAME: runs "$@" after it in $work/linux and $work/windows
  local name=$1
  shift
  for host in linux windows; do
    mkdir -p "$work/$host/$name"
    cp "$listing" "$work/$host/$name/STATIONS"
  done
  (cd "$work/linux/$name" && "$@" linux) >"$work/linux/$name.out" || echo "status $?" >>"$work/linux/$name.out"
  (cd "$work/windows/$name" && "$@" windows) >"$work/windows/$name.out" || echo "status $?" >>"$work/windows/$name.out"
}

program() {  # HOST NAME: the command that runs the program NAME of HOST
  if [ "$1" = linux ]; then echo "$linux_bin/$2"; else echo "$wine_run $windows_bin/$2.exe"; fi
}
kedraf() { TEMPFILE=STATIONS.TXT $(program "$1" kedraf) </dev/null; }
kedra2() { printf 'stations\r\nout.kdr\r\n' | $(program "$1" kedra2); }

run_both kedraf kedraf
run_both kedra2 kedra2

status=0
for name in kedraf kedra2; do
  cmp "$work/linux/$name.out" "$work/windows/$name.out" || status=1
done
cmp "$work/linux/kedraf/TEMPFILE.KDR" "$work/windows/kedraf/TEMPFILE.KDR" || status=1
cmp "$work/linux/kedra2/OUT.KDR" "$work/windows/kedra2/OUT.KDR" || status=1
for host in linux windows; do
  [ "$(ls "$work/$host/kedra2")" = "$(printf 'OUT.KDR\nSTATIONS')" ] || { echo "$host: $(ls "$work/$host/kedra2")"; status=1; }
done
[ "$(head -c 10 "$work/linux/kedraf/TEMPFILE.KDR")" = "$(printf '$NETWORK\r\n')" ] || status=1
exit $status
