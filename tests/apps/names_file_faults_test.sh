#!/usr/bin/env bash
# The names file and the listing on a real host, with the faults a user or a
# hostile neighbour can bring about: planted links, the program's own
# streams, listings that vanish or fail to read, destinations that a rename
# would change more than the content of, locks, killed runs. Each row runs a
# real program in a directory of its own and checks what is on disk
# afterwards, byte for byte, the closing line and the exit status; the table
# of all rows is printed at the end.
#
# Needs the superuser (other users are played through setpriv) and strace,
# whose fault injection gives the I/O errors and the delays.
#
# Usage: names_file_faults_test.sh BUILD_DIR
set -u

bin=${1:?build directory}/bin
kedraf=$bin/kedraf
kedra2=$bin/kedra2
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: needs the superuser to play other users"
  exit 77
fi
if ! command -v strace >/dev/null || ! command -v setpriv >/dev/null; then
  echo "SKIP: needs strace and setpriv"
  exit 77
fi

# The leak checker of a sanitizer build cannot work under strace, and would
# fail a run that succeeded; elsewhere the setting is never looked at.
leak_check=(ASAN_OPTIONS=detect_leaks=0)
# Full paths: the programs run with an empty environment.
strace=$(command -v strace)
setpriv=$(command -v setpriv)
work=$(mktemp -d /tmp/kdfXXXXXX)
chmod 755 "$work"
helpers=()
cleanup() {
  local pid
  for pid in "${helpers[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  grep -F " $work/" /proc/mounts | cut -d' ' -f2 | while read -r point; do umount "$point"; done
  rm -rf "$work"
}
trap cleanup EXIT

user_a=4201  # a user of the host
user_b=4202  # another one
as_user() {
  local uid=$1
  shift
  "$setpriv" --reuid="$uid" --regid="$uid" --clear-groups "$@"
}

# A listing of 20 stations and the names file made from it.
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
[ -s "$reference" ] || { echo "FAIL: no reference names file"; exit 1; }

rows=()
failures=0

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

# Runs a program in $dir: the words before "--" go in front of it (strace,
# setpriv, timeout), $1 after "--" is kedraf or kedra2, the rest is kedra2's
# input. Sets $status, $closing (the closing line) and $output.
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
  output=$(tr -d '\r' <"$dir.out")
  closing=$(grep -a -o -E '[^ ]+ file (not )?created.*|Sorry, that name is not valid' <<<"$output" |
            tail -1 | sed 's/ *$//')
}

# The files of $dir besides the listing and what the row expects: no
# temporary file may be left.
litter() {
  find "$dir" -mindepth 1 -maxdepth 1 -name '.kedra-*' -printf '%f '
}

same_as() {  # same_as FILE EXPECTED_FILE_OR_-old
  if [ "$2" = -old ]; then
    [ "$(cat "$1"; printf x)" = "${old_content}x" ]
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

# --- Planted links ------------------------------------------------------
mkdir -m 700 "$work/private"
printf 'root only\n' >"$work/private/file"
chmod 600 "$work/private/file"

fresh planted-destination 1777
rm "$dir/TEMPFILE.KDR"
as_user $user_a ln -s "$work/private/file" "$dir/TEMPFILE.KDR"
run_in_dir -- kedraf
[ "$(cat "$work/private/file")" = "root only" ] && [ -L "$dir/TEMPFILE.KDR" ]
check "another user's link to root's file, sticky shared directory, root runs" $? \
  "root's file unchanged, link kept" 1 "$(not_created "Path/File access error")"

fresh own-link 1777
printf 'target\n' >"$dir/target"
rm "$dir/TEMPFILE.KDR"
ln -s target "$dir/TEMPFILE.KDR"
run_in_dir -- kedraf
same_as "$dir/target" "$reference" && [ -L "$dir/TEMPFILE.KDR" ]
check "the runner's own link there" $? "target replaced, link kept" 0 "$created"

fresh planted-directory 1777
as_user $user_a ln -s "$work/private" "$dir/SUB"
run_in_dir -- kedra2 $'LIST\r\nSUB\\OUT.KDR\r\n'
[ ! -e "$work/private/OUT.KDR" ]
check "another user's link to root's directory on the way, root runs kedra2" $? \
  "nothing created in root's directory" 1 "SUB\\OUT.KDR file not created: Path/File access error"

printf 'STATION LIST\r\n1      SECRET    [    1A2B]  [    00000001]\r\n' >"$work/private/list"
chmod 600 "$work/private/list"
fresh planted-listing 1777
rm "$dir/LIST" "$dir/TEMPFILE.KDR"
as_user $user_a ln -s "$work/private/list" "$dir/LIST"
run_in_dir -- kedraf
[ ! -e "$dir/TEMPFILE.KDR" ]
check "another user's link as the listing, root runs" $? "no names file" 1 \
  "Sorry, that name is not valid"

# --- The program's own streams -------------------------------------------
for stream in 'C:\DEV\STDOUT' 'C:\DEV\FD\1' '/proc/self/fd/1'; do
  fresh "stream-${stream//[^A-Za-z0-9]/_}"
  printf 'earlier line\n' >"$dir/run.log"
  inode=$(stat -c %i "$dir/run.log")
  (cd "$dir" && printf 'LIST\r\n%s\r\n' "$stream" | "$kedra2" >>run.log 2>&1)
  status=$?
  closing=$(tr -d '\r' <"$dir/run.log" | grep -a -o -E '[^ ]+ file (not )?created.*' | sed 's/ *$//')
  body=$(tr -d '\r' <"$dir/run.log" | sed -n '/^\$NETWORK$/,/^#Names file/p')
  [ "$(head -1 "$dir/run.log")" = "earlier line" ] && [ "$(stat -c %i "$dir/run.log")" = "$inode" ] &&
    [ "$body" = "$(tr -d '\r' <"$reference")" ] && same_as "$dir/TEMPFILE.KDR" -old
  check "kedra2 >> run.log, destination $stream" $? \
    "run.log: earlier line, transcript, whole names file" 0 \
    "$(tr 'a-z' 'A-Z' <<<"$stream") file created."
done

# --- Listing failures after the open test --------------------------------
# kedra2 tests the listing at its prompt and opens it again for the load; the
# load's open is held back by strace while the listing is changed.
results_of_last_run() {
  output=$(tr -d '\r' <"$dir.out")
  closing=$(grep -a -o -E '[^ ]+ file (not )?created.*|Sorry, that name is not valid' <<<"$output" |
            tail -1 | sed 's/ *$//')
}

for how in delete directory unreadable; do
  fresh "listing-$how"
  log=$dir.strace
  prefix=()
  if [ $how = unreadable ]; then
    chown $user_a "$dir" "$dir/LIST" "$dir/TEMPFILE.KDR"
    prefix=("$setpriv" --reuid=$user_a --regid=$user_a --clear-groups)
  fi
  (cd "$dir" && printf 'LIST\r\nTEMPFILE.KDR\r\n' | env -i "${leak_check[@]}" "$strace" -qq -o "$log" \
    -P "$dir/LIST" -e trace=openat,close -e inject=openat:delay_enter=2000000:when=2 \
    "${prefix[@]}" "$kedra2" >"$dir.out" 2>&1) &
  runner=$!
  if wait_for_log "$log" 2 "openat("; then
    case $how in
      delete) rm -f "$dir/LIST" ;;
      directory) rm -f "$dir/LIST" && mkdir "$dir/LIST" ;;
      unreadable) chmod 000 "$dir/LIST" ;;
    esac
  fi
  wait $runner
  status=$?
  results_of_last_run
  want="File not found"
  [ $how = delete ] || want="Path/File access error"
  same_as "$dir/TEMPFILE.KDR" -old
  case $how in
    delete) what="deleted" ;;
    directory) what="replaced by a directory" ;;
    unreadable) what="made unreadable (user)" ;;
  esac
  check "kedra2: listing $what between the test and the load" $? "old names file kept" 1 \
    "$(not_created "$want")"
done

# kedraf loads the listing its test opened: deleted while the open file
# waits for its first read, it is still converted whole.
fresh listing-deleted-after-the-open
log=$dir.strace
(cd "$dir" && env -i "${leak_check[@]}" TEMPFILE=LIST.X "$strace" -qq -o "$log" -P "$dir/LIST" \
  -e trace=openat,read -e inject=read:delay_enter=2000000:when=1 "$kedraf" </dev/null \
  >"$dir.out" 2>&1) &
runner=$!
wait_for_log "$log" 1 "openat(" && rm -f "$dir/LIST"
wait $runner
status=$?
results_of_last_run
same_as "$dir/TEMPFILE.KDR" "$reference" && [ "$(grep -c -F 'openat(' "$log")" = 1 ]
check "kedraf: listing deleted after its one open, before the load" $? \
  "new names file, from one open" 0 "$created"

# Faults injected into the listing's own calls.
big_listing() {
  {
    printf 'STATION LIST\r\n'
    for i in $(seq 1 900); do
      printf '%-7dST%-10d[    1A2B]  [    %08X]%400s\r\n' "$i" "$i" $((i * 7919)) ""
    done
  } >"$dir/LIST"
}
inject_rows=(
  "every read of the listing: EIO|read:error=EIO|Device I/O error|"
  "the fifth read on: EIO (listing of 380 KB)|read:error=EIO:when=5+|Device I/O error|big"
  "one transient EIO, the second read|read:error=EIO:when=2|Device I/O error|big"
  "a read that would block: EAGAIN|read:error=EAGAIN|Device I/O error|"
)
for row in "${inject_rows[@]}"; do
  IFS='|' read -r name injection message size <<<"$row"
  fresh "inject-$(tr -c 'a-z0-9' '-' <<<"${injection}")"
  [ "$size" = big ] && big_listing
  run_in_dir "$strace" -qq -o /dev/null -P "$dir/LIST" -e trace=openat,read -e "inject=$injection" -- kedraf
  same_as "$dir/TEMPFILE.KDR" -old
  check "$name" $? "old names file kept" 1 "$(not_created "$message")"
done

# kedra2's load opens the listing a second time: no free handle there.
fresh inject-emfile-at-the-load
run_in_dir "$strace" -qq -o /dev/null -P "$dir/LIST" -e trace=openat -e inject=openat:error=EMFILE:when=2 \
  -- kedra2 $'LIST\r\nTEMPFILE.KDR\r\n'
same_as "$dir/TEMPFILE.KDR" -old
check "kedra2: EMFILE at the load's open" $? "old names file kept" 1 "$(not_created "File not found")"

# A write that fails only at the close of the new file (a network file
# system writes out there): which close that is, a first traced run tells.
fresh close-fails
(cd "$dir" && env -i "${leak_check[@]}" TEMPFILE=LIST.X "$strace" -qq -y -o "$dir.trace" \
  -e trace=close "$kedraf" </dev/null >/dev/null 2>&1)
cp "$listing" "$dir/LIST"
printf '%s' "$old_content" >"$dir/TEMPFILE.KDR"
nth=$(grep -n -E '^close\([0-9]+<[^>]*/(#[0-9]+|\.kedra-[^>]*)>' "$dir.trace" | head -n 1 |
  cut -d: -f1)
run_in_dir "$strace" -qq -o /dev/null -e trace=close -e "inject=close:error=EIO:when=${nth:-1}" -- kedraf
same_as "$dir/TEMPFILE.KDR" -old
check "EIO at the close of the new file, before its rename" $? "old names file kept" 1 \
  "$(not_created "Device I/O error")"

if [ -r /proc/kmsg ]; then
  fresh kmsg
  (cd "$dir" && env -i "${leak_check[@]}" 'TEMPFILE=C:\PROC\KMSG.X' timeout 20 "$kedraf" </dev/null >"$dir.out" 2>&1)
  status=$?
  results_of_last_run
  same_as "$dir/TEMPFILE.KDR" -old
  check "TEMPFILE='C:\\PROC\\KMSG.X', root (no wait)" $? "old names file kept" 1 \
    "$(not_created "Device I/O error")"
fi

# --- Written in place where a rename would change more -------------------
fresh closed-directory
chmod 666 "$dir/TEMPFILE.KDR"
inode=$(stat -c %i "$dir/TEMPFILE.KDR")
run_in_dir "$setpriv" --reuid=$user_a --regid=$user_a --clear-groups -- kedraf
same_as "$dir/TEMPFILE.KDR" "$reference" && [ "$(stat -c %i "$dir/TEMPFILE.KDR")" = "$inode" ]
check "writable file, directory takes no new file (user)" $? "new content in place" 0 "$created"

fresh sticky-other-owner 1777
chown $user_b "$dir/TEMPFILE.KDR"
chmod 666 "$dir/TEMPFILE.KDR"
run_in_dir "$setpriv" --reuid=$user_a --regid=$user_a --clear-groups -- kedraf
same_as "$dir/TEMPFILE.KDR" "$reference" && [ "$(stat -c %u "$dir/TEMPFILE.KDR")" = $user_b ]
check "sticky directory, another user's writable file (user)" $? "new content in place, owner kept" 0 \
  "$created"

fresh other-owner
chown $user_a "$dir"
chown $user_b:$user_b "$dir/TEMPFILE.KDR"
chmod 666 "$dir/TEMPFILE.KDR"
run_in_dir "$setpriv" --reuid=$user_a --regid=$user_a --clear-groups -- kedraf
same_as "$dir/TEMPFILE.KDR" "$reference" && [ "$(stat -c %u:%g "$dir/TEMPFILE.KDR")" = $user_b:$user_b ]
check "another user's file in the runner's directory (user)" $? "new content in place, owner kept" 0 \
  "$created"

fresh hard-link
ln "$dir/TEMPFILE.KDR" "$dir/OTHER"
run_in_dir -- kedraf
same_as "$dir/TEMPFILE.KDR" "$reference" && same_as "$dir/OTHER" "$reference"
check "hard-linked destination" $? "both names show the new content" 0 "$created"

fresh hard-link-full
ln "$dir/TEMPFILE.KDR" "$dir/OTHER"
run_in_dir "$strace" -qq -o /dev/null -e trace=fallocate -e inject=fallocate:error=ENOSPC -- kedraf
same_as "$dir/TEMPFILE.KDR" -old && same_as "$dir/OTHER" -old
check "hard-linked destination, medium full" $? "old content on both names" 1 \
  "$(not_created "Disk full")"

# Where the host cannot reserve room, only content no longer than the old is
# written in place.
fresh no-reserve-longer-old
cat "$reference" "$reference" >"$dir/TEMPFILE.KDR"
ln "$dir/TEMPFILE.KDR" "$dir/OTHER"
run_in_dir "$strace" -qq -o /dev/null -e trace=fallocate -e inject=fallocate:error=EOPNOTSUPP -- kedraf
same_as "$dir/TEMPFILE.KDR" "$reference" && same_as "$dir/OTHER" "$reference"
check "hard-linked, no room reserved, old content longer" $? "new content in place, cut to length" 0 \
  "$created"

fresh no-reserve-shorter-old
ln "$dir/TEMPFILE.KDR" "$dir/OTHER"
run_in_dir "$strace" -qq -o /dev/null -e trace=fallocate -e inject=fallocate:error=EOPNOTSUPP -- kedraf
same_as "$dir/TEMPFILE.KDR" -old && same_as "$dir/OTHER" -old
check "hard-linked, no room reserved, old content shorter" $? "old content on both names" 1 \
  "$(not_created "Disk full")"

# A real full medium, a small tmpfs with a page left free, first for the
# rename, then in place: the names file of 200 stations needs more.
fresh full-medium
if mount -t tmpfs -o size=128k,nr_inodes=64 kedra-test "$dir" 2>/dev/null; then
  for how in rename in-place; do
    {
      printf 'STATION LIST\r\n'
      for i in $(seq 1 200); do printf '%-7dST%-10d[    1A2B]  [    %08X]\r\n' "$i" "$i" $i; done
    } >"$dir/LIST"
    rm -f "$dir/OTHER" "$dir/FILLER"
    printf '%s' "$old_content" >"$dir/TEMPFILE.KDR"
    [ $how = in-place ] && ln "$dir/TEMPFILE.KDR" "$dir/OTHER"
    head -c 1M /dev/zero >"$dir/FILLER" 2>/dev/null
    truncate -s -4096 "$dir/FILLER"
    run_in_dir -- kedraf
    rm -f "$dir/FILLER"
    same_as "$dir/TEMPFILE.KDR" -old
    check "medium full (tmpfs), names file by $how" $? "old names file kept" 1 \
      "$(not_created "Disk full")"
  done
  umount "$dir"
fi

fresh bind-mount
printf '%s' "$old_content" >"$work/bind-source"
if mount --bind "$work/bind-source" "$dir/TEMPFILE.KDR" 2>/dev/null; then
  run_in_dir -- kedraf
  umount "$dir/TEMPFILE.KDR"
  same_as "$work/bind-source" "$reference"
  check "bind-mounted destination" $? "new content in the mounted file" 0 "$created"
fi

# --- Locks --------------------------------------------------------------
lock_kinds=(
  "flock|import fcntl; fcntl.flock(f, fcntl.LOCK_SH)"
  "fcntl|import fcntl; fcntl.lockf(f, fcntl.LOCK_SH, 10)"
  "OFD|import fcntl, struct; fcntl.fcntl(f, 37, struct.pack('hhqqi', fcntl.F_RDLCK, 0, 0, 0, 0) + bytes(4))"
)
for row in "${lock_kinds[@]}"; do
  IFS='|' read -r kind code <<<"$row"
  fresh "lock-$kind"
  python3 -c "import sys
f = open(sys.argv[1])
$code
print('held', flush=True)
import time
time.sleep(60)" "$dir/TEMPFILE.KDR" >"$dir.lock" &
  helpers+=($!)
  locker=$!
  wait_for_log "$dir.lock" 1 held
  run_in_dir -- kedraf
  kill $locker 2>/dev/null
  same_as "$dir/TEMPFILE.KDR" -old
  check "destination under another process's $kind lock" $? "old names file kept" 1 \
    "$(not_created "Permission denied")"
done

# --- Error classes that tell the truth ----------------------------------
fresh link-loop
rm "$dir/TEMPFILE.KDR"
ln -s LOOP "$dir/TEMPFILE.KDR"
ln -s TEMPFILE.KDR "$dir/LOOP"
run_in_dir -- kedraf
[ -L "$dir/TEMPFILE.KDR" ] && [ -L "$dir/LOOP" ]
check "destination in a loop of links: ELOOP" $? "links as they were" 1 "$(not_created "Bad file name")"

fresh busy-program
rm "$dir/TEMPFILE.KDR"
cp "$(command -v sleep)" "$dir/TEMPFILE.KDR"
"$dir/TEMPFILE.KDR" 30 &
helpers+=($!)
sleeper=$!
deadline=$((SECONDS + 10))
until [ "$(readlink /proc/$sleeper/exe 2>/dev/null)" = "$dir/TEMPFILE.KDR" ] || [ $SECONDS -gt $deadline ]; do
  sleep 0.01
done
run_in_dir -- kedraf
kill $sleeper
cmp -s "$dir/TEMPFILE.KDR" "$(command -v sleep)"
check "destination is a running program: ETXTBSY" $? "program file unchanged" 1 \
  "$(not_created "Permission denied")"

fresh busy-open
run_in_dir "$strace" -qq -o /dev/null -P "$dir/TEMPFILE.KDR" -e trace=openat -e inject=openat:error=EBUSY -- kedraf
same_as "$dir/TEMPFILE.KDR" -old
check "EBUSY when the destination is opened" $? "old names file kept" 1 "$(not_created "Permission denied")"

# --- Killed runs ---------------------------------------------------------
# Which write is the names file's (the one of its full size), and which open
# creates its anonymous new file.
fresh count-calls
(cd "$dir" && env -i "${leak_check[@]}" TEMPFILE=LIST.X "$strace" -qq -o "$dir.strace" -e trace=write,openat "$kedraf" \
  </dev/null >/dev/null)
names_write=$(grep -F 'write(' "$dir.strace" | grep -n -F "= $(stat -c %s "$reference")" |
              head -1 | cut -d: -f1)
anonymous_open=$(grep -F 'openat(' "$dir.strace" | grep -n -F O_TMPFILE | head -1 | cut -d: -f1)

# The names file's write is held back by strace, and the run is killed in
# it with signal $1; the rest are further strace options.
kill_in_write() {
  local signal=$1
  shift
  local log=$dir.strace
  env -C "$dir" -i "${leak_check[@]}" TEMPFILE=LIST.X "$strace" -qq -o "$log" -e trace=write,openat "$@" \
    -e "inject=write:delay_enter=5000000:when=$names_write" "$kedraf" </dev/null >"$dir.out" 2>&1 &
  local tracer=$!
  if wait_for_log "$log" "$names_write" "write("; then
    kill -"$signal" "$(pgrep -P $tracer)"
  fi
  wait $tracer
  status=$?
}

fresh killed
kill_in_write KILL
results_of_last_run
same_as "$dir/TEMPFILE.KDR" -old
check "SIGKILL during the write (anonymous new file)" $? "old names file kept, nothing left" 137 ""

# Where the host gives no anonymous file, a named one is used.
fresh terminated
kill_in_write TERM -e "inject=openat:error=EOPNOTSUPP:when=$anonymous_open"
results_of_last_run
named=$(grep -c -F '.kedra-' "$dir.strace")
{ same_as "$dir/TEMPFILE.KDR" -old || same_as "$dir/TEMPFILE.KDR" "$reference"; } && [ "$named" -gt 0 ]
check "SIGTERM during the write (named temporary file)" $? "old or whole new file, nothing left" 143 ""

# --- The table ----------------------------------------------------------
echo
echo "| case | on disk afterwards | closing line | exit | |"
echo "|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
echo
if [ $failures -ne 0 ]; then
  echo "$failures row(s) failed"
  exit 1
fi
echo "all ${#rows[@]} rows as expected"
