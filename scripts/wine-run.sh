#!/usr/bin/env bash
# Runs a Windows program under Wine in the Wine prefix WINEPREFIX (made on
# first use; scripts/test.sh makes one in a temporary folder for each run).
# Without WINEPREFIX, a prefix of this user's in TMPDIR serves.
#   wine-run.sh PROGRAM.exe ARGS...
#   wine-run.sh --retry-unstarted PROGRAM.exe ARGS...
#       for a program that marks its start (tests/windows/start_mark.cc):
#       started again, at most twice, when Wine itself failed to start it,
#       that is when it ended before its mark was written; each retry is
#       said on standard error
#   wine-run.sh --start-server    makes the prefix and starts its Wine server
#                                 and Wine's own services, which stay until
#   wine-run.sh --stop-server     ends the prefix's Wine server and services
# Wine's own error messages (its err channel, and the loader's) go to
# standard error with the program's own, into the test's log; those of the
# server and the services, to KEDRA_WINE_SERVER_LOG (default: a file in the
# prefix).
set -euo pipefail
wine=${KEDRA_WINE:-}
if [ -z "$wine" ]; then
  for candidate in wine64 wine /usr/lib/wine/wine64; do
    if command -v "$candidate" >/dev/null 2>&1; then wine=$(command -v "$candidate"); break; fi
  done
fi
[ -n "$wine" ] || { echo "wine-run: no wine64 found (install wine64)" >&2; exit 127; }
export WINEPREFIX=${WINEPREFIX:-${TMPDIR:-/tmp}/kedra-wine-$(id -u)}
# Errors stay on. What goes: the many notes of what Wine has not
# implemented, and, on a machine without a display, the two messages at every
# program's start that no window driver could be loaded and no tray made.
export WINEDEBUG=${WINEDEBUG:-fixme-all,err-winediag,err-systray}
# No browser engine or .NET runtime: console programs need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
server=$(dirname "$(readlink -f "$wine")")/wineserver
[ -x "$server" ] || server=$(command -v wineserver || true)
server_log=${KEDRA_WINE_SERVER_LOG:-$WINEPREFIX/kedra-server.log}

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

if [ "${1:-}" = --start-server ]; then
  [ -n "$server" ] || { echo "wine-run: no wineserver found" >&2; exit 127; }
  # One server for the whole run: one that ends after its last program
  # races with the next program of a parallel test run starting meanwhile.
  # It and Wine's services (started here by a program of no consequence)
  # keep the standard streams they are started with for as long as they
  # live, so they get a log and no test's output: a test whose output they
  # held would never be seen to end.
  mkdir -p "$(dirname "$server_log")"
  setsid "$server" -p </dev/null >>"$server_log" 2>&1
  "$wine" cmd /c exit </dev/null >>"$server_log" 2>&1
  exit 0
fi

retry_unstarted=false
if [ "${1:-}" = --retry-unstarted ]; then
  retry_unstarted=true
  shift
fi
if ! $retry_unstarted; then exec "$wine" "$@"; fi

# The program writes the mark first thing, before its main; Wine shows the
# host's root as Z:.
mark=$(mktemp "${TMPDIR:-/tmp}/kedra-start.XXXXXX")
trap 'rm -f "$mark"' EXIT
export KEDRA_WINE_START_MARK="Z:$mark"
attempts=3
for ((attempt = 1; ; ++attempt)); do
  : >"$mark"
  status=0
  "$wine" "$@" || status=$?
  if [ "$status" -eq 0 ] || [ -s "$mark" ] || ((attempt == attempts)); then break; fi
  echo "wine-run: Wine did not start $1 (status $status, the program never began);" \
    "starting it again (attempt $((attempt + 1)) of $attempts)" >&2
done
if [ "$status" -ne 0 ] && [ ! -s "$mark" ]; then
  echo "wine-run: Wine did not start $1 in $attempts attempts (status $status)" >&2
fi
exit "$status"
