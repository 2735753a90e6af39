# The harness of the names-file fault table: a work directory with a listing
# and the names file made from it, a fresh directory for each row, a way to
# run the programs there (under strace, setpriv or timeout), and the check
# that compares what is on disk, the closing line and the exit status with
# what the row expects, printing the row's line of the table.
#
# Sourced by names_file_faults_test.sh, which defines the rows as functions
# named row_NAME and ends with `fault_table_main "$@"`.

fault_table_usage() {
  echo "usage: names_file_faults_test.sh BUILD_DIR [ROW...]   (no ROW: every row)"
  echo "       names_file_faults_test.sh --list"
}

# The rows defined so far, one name a line.
fault_table_rows() {
  declare -F | sed -n 's/^declare -f row_//p'
}

# Ends the current row as skipped (CTest reads 77 as SKIP).
skip_row() {
  echo "SKIP: $*"
  exit 77
}

# Preconditions of every row: the superuser (other users are played through
# setpriv) and strace, whose fault injection gives the I/O errors and delays.
fault_table_preconditions() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: needs the superuser to play other users"
    exit 77
  fi
  if ! command -v strace >/dev/null || ! command -v setpriv >/dev/null; then
    echo "SKIP: needs strace and setpriv"
    exit 77
  fi
}

user_a=4201 # a user of the host
user_b=4202 # another one
as_user() {
  local uid=$1
  shift
  "$setpriv" --reuid="$uid" --regid="$uid" --clear-groups "$@"
}

# Background helpers of the row (lockers, sleepers), ended with it.
helpers=()
# Only the row's own shell cleans up: a child of it that a row's signal ends
# before it has started its program would otherwise run the inherited trap
# and remove the work directory under the row.
fault_table_cleanup() {
  [ "$BASHPID" = "$work_owner" ] || return 0
  local pid
  for pid in "${helpers[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  grep -F " $work/" /proc/mounts | cut -d' ' -f2 | sort -r | while read -r point; do umount "$point"; done
  rm -rf "$work"
}

# The work directory, a listing of 20 stations and the names file made from
# it ($reference).
fault_table_setup() {
  # The leak checker of a sanitizer build cannot work under strace, and would
  # fail a run that succeeded; elsewhere the setting is never looked at.
  leak_check=(ASAN_OPTIONS=detect_leaks=0)
  # Full paths: the programs run with an empty environment.
  strace=$(command -v strace)
  setpriv=$(command -v setpriv)
  work=$(mktemp -d /tmp/kdfXXXXXX)
  chmod 755 "$work"
  work_owner=$BASHPID
  trap fault_table_cleanup EXIT
  listing=$work/listing
  {
    printf 'STATION LIST\r\n'
    for i in $(seq 1 20); do printf '%-7dST%-10d[    1A2B]  [    %08X]\r\n' "$i" "$i" $((i * 7919)); done
  } >"$listing"
  old_content=$'old names file\r\n'
  mkdir "$work/reference"
  cp "$listing" "$work/reference/LIST"
  (cd "$work/reference" && env -i "${leak_check[@]}" TEMPFILE=LIST.X "$kedraf" </dev/null >/dev/null)
  reference=$work/reference/TEMPFILE.KDR
  [ -s "$reference" ] || {
    echo "FAIL: no reference names file"
    exit 1
  }
  rows=()
  failures=0
  programs_for_other_users
}

# The rows that play another user run the programs as that user, who may
# not reach the build tree (a checkout inside a directory of mode 0700):
# then every row runs copies of them in the work directory, which everyone
# can reach.
programs_for_other_users() {
  as_user $user_a test -x "$kedraf" -a -x "$kedra2" 2>/dev/null && return 0
  mkdir -m 755 "$work/bin"
  cp "$kedraf" "$kedra2" "$work/bin/" || skip_row "the programs cannot be copied where other users reach them"
  chmod 755 "$work/bin/kedraf" "$work/bin/kedra2"
  kedraf=$work/bin/kedraf
  kedra2=$work/bin/kedra2
}

# A fresh directory for case $1, mode $2, with the listing and an old names
# file in it; its path is in $dir.
fresh() {
  dir=$work/$1
  mkdir "$dir"
  chmod "${2:-755}" "$dir"
  cp "$listing" "$dir/LIST"
  chmod 644 "$dir/LIST"
  printf '%s' "$old_content" >"$dir/TEMPFILE.KDR"
}

# Sets $output and $closing (the closing line) from the last run's output.
results_of_last_run() {
  output=$(tr -d '\r' <"$dir.out")
  closing=$(grep -a -o -E '[^ ]+ file (not )?created.*|Sorry, that name is not valid' <<<"$output" |
    tail -1 | sed 's/ *$//')
}

# Runs a program in $dir: the words before "--" go in front of it (strace,
# setpriv, timeout), $1 after "--" is kedraf or kedra2, the rest is kedra2's
# input. Sets $status, $closing and $output.
run_in_dir() {
  local prefix=()
  while [ "$1" != "--" ]; do
    prefix+=("$1")
    shift
  done
  shift
  local program=$1
  shift
  if [ "$program" = kedraf ]; then
    (cd "$dir" && env -i "${leak_check[@]}" TEMPFILE=LIST.X "${prefix[@]}" "$kedraf" </dev/null >"$dir.out" 2>&1)
  else
    (cd "$dir" && printf '%s' "$1" | env -i "${leak_check[@]}" "${prefix[@]}" "$kedra2" >"$dir.out" 2>&1)
  fi
  status=$?
  results_of_last_run
}

# The temporary files left in $dir: a row expects none.
litter() {
  find "$dir" -mindepth 1 -maxdepth 1 -name '.kedra-*' -printf '%f '
}

same_as() { # same_as FILE EXPECTED_FILE_OR_-old
  if [ "$2" = -old ]; then
    [ "$(
      cat "$1"
      printf x
    )" = "${old_content}x" ]
  else
    cmp -s "$1" "$2"
  fi
}

# check CASE DISK_OK DISK_TEXT WANT_STATUS WANT_LINE
check() {
  local name=$1 disk_ok=$2 disk=$3 want_status=$4 want_line=$5 verdict=ok
  local left
  left=$(litter)
  if [ "$disk_ok" != 0 ] || [ -n "$left" ] || [ "$status" != "$want_status" ] ||
    [ "$closing" != "$want_line" ]; then
    verdict=FAIL
    failures=$((failures + 1))
    echo "FAIL $name: disk ok=$disk_ok litter='$left' status=$status (want $want_status)"
    echo "     closing '$closing' (want '$want_line')"
  fi
  rows+=("| $name | $disk | $closing | $status | $verdict |")
  echo "| $name | $disk | $closing | $status | $verdict |"
}

not_created() { echo "TEMPFILE.KDR file not created: $1"; }
created="TEMPFILE.KDR file created."

# Waits (at most 10 s) until strace's log $1 shows $2 calls whose text holds $3.
wait_for_log() {
  local deadline=$((SECONDS + 10)) seen
  for (( ; ; )); do
    seen=$(grep -c -F "$3" "$1" 2>/dev/null)
    [ "${seen:-0}" -lt "$2" ] || return 0
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.01
  done
}

# Waits, 10 s at most, until the /proc link $1 (a helper's descriptor or
# program) leads to $2: the helper is then where the row needs it.
wait_for_proc_link() {
  wait_until link_leads_to "$1" "$2"
}
link_leads_to() { [ "$(readlink "$1" 2>/dev/null)" = "$2" ]; }

# Waits, 10 s at most, until the command $@ succeeds.
wait_until() {
  local deadline=$((SECONDS + 10))
  until "$@" || [ $SECONDS -gt $deadline ]; do
    sleep 0.01
  done
}

# Whether strace's log $1 shows that the call it injected into (an error or
# a delay) is the one the row means: that call's line matches $2, an
# extended regular expression. A row that picks its call by number (when=),
# counted in another run, checks so in the run itself: a call added to the
# program would otherwise take the injection unnoticed.
injected_as_meant() {
  grep -q -E "$2.*\((INJECTED|DELAYED)\)" "$1"
}

# Starts a program in $dir held back at one of its calls until the row lets
# it go (release_held), instead of for a fixed delay: the words before "--"
# are strace's (the call's injection with delay_enter, which is only the
# bound), then the file the program reads as its standard input, then, after
# "--", the command (env -i and its settings, the program last). It is
# stopped before the program starts, strace takes it over (-p, its log in
# $held_log), and it goes on. Sets $held (its pid) and $tracer.
start_held() {
  local options=() input command program
  while [ "$1" != "--" ]; do
    options+=("$1")
    shift
  done
  input=${options[-1]}
  unset 'options[-1]'
  shift
  command=("$@")
  program=${command[-1]}
  unset 'command[-1]'
  traced_log "$held_log"
  (cd "$dir" && exec "${command[@]}" "$(command -v bash)" -c 'kill -STOP $$; exec "$0"' "$program" \
    <"$input" >"$dir.out" 2>&1) &
  held=$!
  wait_until_stopped $held
  "$strace" -qq -o "$held_log" -p $held "${options[@]}" &
  tracer=$!
  wait_until_traced $held $tracer
  kill -CONT $held
}

# Waits, 10 s at most, until the process $1 has stopped.
wait_until_stopped() {
  wait_until process_stopped "$1"
}
process_stopped() { [ "$(cut -d' ' -f3 /proc/$1/stat 2>/dev/null)" = T ]; }

# Waits, 10 s at most, until the process $1 is traced by the process $2.
wait_until_traced() {
  wait_until traced_by "$1" "$2"
}
traced_by() { [ "$(awk '/^TracerPid/ {print $2}' /proc/$1/status 2>/dev/null)" = "$2" ]; }

# Lets the held program go on at once (strace lets go of it), and waits for
# its end: sets $status. $held_call says whether the call it was held at,
# the last one in the log, matches $1 (an extended regular expression).
release_held() {
  held_call=0
  tail -n 1 "$held_log" | grep -q -E "$1" || held_call=1
  kill -INT $tracer
  wait $tracer
  wait $held
  status=$?
}

# Makes strace's log $1 anew, writable by the user a row runs kedraf as.
traced_log() {
  : >"$1"
  chmod 666 "$1"
}

# The number, among all of its openat calls, of the $2-th openat of a traced
# run in $dir of $3 (kedraf, or kedra2 given LIST and TEMPFILE.KDR) whose line
# holds $1 (an extended regular expression): the files are opened relative to
# directories, so an injection picks its call by number (when=). The words
# after $3 go in front of the program (setpriv), in front of strace too, so
# that strace counts the program's calls alone: it counts the calls of a
# 32-bit program apart from those of a 64-bit one before it. The old names
# file is put back after the run.
nth_openat() {
  local pattern=$1 nth=$2 program=$3
  shift 3
  traced_log "$dir.count"
  if [ "$program" = kedraf ]; then
    (cd "$dir" && env -i "${leak_check[@]}" TEMPFILE=LIST.X "$@" "$strace" -qq -o "$dir.count" \
      -e trace=openat "$kedraf" </dev/null >/dev/null 2>&1)
  else
    (cd "$dir" && printf 'LIST\r\nTEMPFILE.KDR\r\n' | env -i "${leak_check[@]}" "$@" "$strace" -qq \
      -o "$dir.count" -e trace=openat "$kedra2" >/dev/null 2>&1)
  fi
  printf '%s' "$old_content" >"$dir/TEMPFILE.KDR"
  grep -n -E "$pattern" "$dir.count" | sed -n "${nth}p" | cut -d: -f1
}

# Runs one row in a subshell of its own, so that a skip or a failure ends
# that row alone; its status is the row's: 0, 1 (a check failed) or 77.
fault_table_run_row() {
  (
    fault_table_setup
    "row_$1"
    [ "$failures" -eq 0 ] || exit 1
    [ "${#rows[@]}" -gt 0 ] || skip_row "row $1 checked nothing here"
    exit 0
  )
}

fault_table_main() {
  case "${1:-}" in
    --list)
      fault_table_rows
      return 0
      ;;
    "" | -h | --help)
      fault_table_usage
      [ -n "${1:-}" ]
      exit $?
      ;;
  esac
  local bin
  bin=$(cd "$1" && pwd)/bin || exit 2
  shift
  kedraf=$bin/kedraf
  kedra2=$bin/kedra2
  bin_dir=$bin
  local names=("$@") name rc failed=0 skipped=0
  [ ${#names[@]} -gt 0 ] || mapfile -t names < <(fault_table_rows)
  for name in "${names[@]}"; do
    if ! declare -F "row_$name" >/dev/null; then
      echo "no row named $name"
      exit 2
    fi
  done
  fault_table_preconditions
  echo "| case | on disk afterwards | closing line | exit | |"
  echo "|---|---|---|---|---|"
  for name in "${names[@]}"; do
    fault_table_run_row "$name"
    rc=$?
    case $rc in
      0) ;;
      77) skipped=$((skipped + 1)) ;;
      *)
        failed=$((failed + 1))
        echo "row $name failed"
        ;;
    esac
  done
  if [ $failed -ne 0 ]; then
    echo "$failed of ${#names[@]} row(s) failed"
    exit 1
  fi
  # A single row that was skipped is reported as skipped.
  [ ${#names[@]} -ne 1 ] || [ $skipped -eq 0 ] || exit 77
  echo "${#names[@]} row(s) run, $skipped skipped, none failed"
}
