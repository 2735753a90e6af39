#!/usr/bin/env bash
# Runs a Windows program under Wine, quietly, in the Wine prefix WINEPREFIX
# (made on first use; scripts/test.sh makes one in a temporary folder for
# each run). Without WINEPREFIX, a prefix of this user's in TMPDIR serves.
#   wine-run.sh PROGRAM.exe ARGS...
#   wine-run.sh --stop-server     ends the prefix's Wine server, if one runs
set -euo pipefail
wine=${KEDRA_WINE:-}
if [ -z "$wine" ]; then
  for candidate in wine64 wine /usr/lib/wine/wine64; do
    if command -v "$candidate" >/dev/null 2>&1; then wine=$(command -v "$candidate"); break; fi
  done
fi
[ -n "$wine" ] || { echo "wine-run: no wine64 found (install wine64)" >&2; exit 127; }
export WINEPREFIX=${WINEPREFIX:-${TMPDIR:-/tmp}/kedra-wine-$(id -u)}
export WINEDEBUG=-all
# No browser engine or .NET runtime: console programs need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
server=$(dirname "$(readlink -f "$wine")")/wineserver
[ -x "$server" ] || server=$(command -v wineserver || true)
if [ "${1:-}" = --stop-server ]; then
  [ -z "$server" ] || [ ! -d "$WINEPREFIX" ] || "$server" -k 2>/dev/null || true
  exit 0
fi
# A prefix is ready once its making has ended, which the mark says: the Wine
# server writes the registry files late, so they tell nothing.
if [ ! -f "$WINEPREFIX/.kedra-ready" ]; then
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.kedra-ready" ]; then
      "$wine" wineboot --init >/dev/null 2>&1 </dev/null
      [ -z "$server" ] || "$server" -w
      touch "$WINEPREFIX/.kedra-ready"
    fi
  ) 9>"$WINEPREFIX/.kedra-lock"
fi
exec "$wine" "$@"
