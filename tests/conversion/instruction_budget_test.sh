#!/usr/bin/env bash
# The instructions of one kedraf run on the bench's 1000-record listing
# (bench/bench_listing.awk), counted under valgrind's callgrind, against a
# budget: a change that makes every run slower fails here, where it is
# made, while wall times on a shared machine could not tell.
#   instruction_budget_test.sh VALGRIND KEDRAF LISTING_AWK BUDGET
set -euo pipefail
valgrind=$1 kedraf=$2 listing_awk=$3 budget=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/kedra-budget.XXXXXX")
trap 'rm -rf "$work"' EXIT
awk -v records=1000 -f "$listing_awk" >"$work/STATIONS"

# In an environment of TEMPFILE alone: the C library's start-up looks at
# every variable, so the count would follow the environment the test was
# started from.
status=0
(cd "$work" && env -i TEMPFILE=STATIONS.LST "$valgrind" --tool=callgrind \
  --callgrind-out-file="$work/callgrind.out" "$kedraf" >/dev/null 2>"$work/valgrind.log" \
  </dev/null) || status=$?
if ((status != 0)); then
  echo "kedraf under callgrind ended with status $status:" >&2
  cat "$work/valgrind.log" >&2
  exit 1
fi
# The run must have made the whole names file: a heading, 998 entries and
# the three trailer lines.
lines=$(tr -cd '\n' <"$work/TEMPFILE.KDR" | wc -c)
if ((lines != 1002)); then
  echo "the names file holds $lines lines, not 1002" >&2
  exit 1
fi
count=$(sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$work/callgrind.out")
echo "instructions of one run: $count; budget: $budget"
if ((count > budget)); then
  echo "over the budget by $((count - budget)) instructions" >&2
  exit 1
fi
