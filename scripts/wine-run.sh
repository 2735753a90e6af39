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
if [ "${1:-}" = --stop-server ]; then
  server=$(dirname "$(readlink -f "$wine")")/wineserver
  [ -x "$server" ] || server=$(command -v wineserver || true)
  [ -z "$server" ] || [ ! -d "$WINEPREFIX" ] || "$server" -k 2>/dev/null || true
  exit 0
fi
# No browser engine or .NET runtime: console programs need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    [ -f "$WINEPREFIX/system.reg" ] || "$wine" wineboot --init >/dev/null 2>&1 </dev/null
  ) 9>"$WINEPREFIX/.kedra-lock"
fi
exec "$wine" "$@"
