# Sourced by the packaging tests: a scratch directory removed at the end,
# and failures counted, so that a test reports every fault it finds.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
