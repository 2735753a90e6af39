#!/usr/bin/env bash
# The names file and the listing on a real host, with the faults a user or a
# hostile neighbour can bring about: planted links, the program's own
# streams, listings that vanish or fail to read, destinations that a rename
# would change more than the content of, locks, killed runs. Each row runs a
# real program in a directory of its own and checks what is on disk
# afterwards, byte for byte, the closing line and the exit status, and prints
# its line of the table. The build registers every row as a test of its own.
#
# Needs the superuser (other users are played through setpriv) and strace,
# whose fault injection gives the I/O errors and the delays.
#
# Usage: names_file_faults_test.sh BUILD_DIR [ROW...]   (no ROW: every row)
#        names_file_faults_test.sh --list                (the rows' names)
set -u
# shellcheck source=names_file_faults_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/names_file_faults_lib.sh"

# --- Planted links ------------------------------------------------------
private_files() {
  mkdir -m 700 "$work/private"
  printf 'root only\n' >"$work/private/file"
  chmod 600 "$work/private/file"
}

row_planted_destination() {
  private_files
  fresh planted-destination 1777
  rm "$dir/TEMPFILE.KDR"
  as_user $user_a ln -s "$work/private/file" "$dir/TEMPFILE.KDR"
  run_in_dir -- kedraf
  [ "$(cat "$work/private/file")" = "root only" ] && [ -L "$dir/TEMPFILE.KDR" ]
  check "another user's link to root's file, sticky shared directory, root runs" $? \
    "root's file unchanged, link kept" 1 "$(not_created "Path/File access error")"
}

row_own_link() {
  fresh own-link 1777
  printf 'target\n' >"$dir/target"
  rm "$dir/TEMPFILE.KDR"
  ln -s target "$dir/TEMPFILE.KDR"
  run_in_dir -- kedraf
  same_as "$dir/target" "$reference" && [ -L "$dir/TEMPFILE.KDR" ]
  check "the runner's own link there" $? "target replaced, link kept" 0 "$created"
  # The runner is the effective user: with the real one apart, the link of
  # the effective user is followed, that of the real one is not. A
  # sanitizer's runtime ignores its options where the two users differ, and
  # its leak check then fails the run: these cases are for plain builds.
  if grep -q -a -m 1 __asan_init "$kedraf"; then
    echo "NOTE: real and effective users apart left out: a sanitizer build"
    return
  fi
  local real effective
  for real in $user_b $user_a; do
    effective=$((user_a + user_b - real))
    fresh "own-link-euid-$effective" 1777
    printf 'target\n' >"$dir/target"
    chown $user_a:$user_a "$dir/target"
    chmod 666 "$dir/target"  # writable by either, were the link followed
    rm "$dir/TEMPFILE.KDR"
    as_user $user_a ln -s target "$dir/TEMPFILE.KDR"
    run_in_dir "$setpriv" --ruid=$real --euid=$effective --rgid=$user_a --egid=$user_a --clear-groups \
      -- kedraf
    if [ $effective = $user_a ]; then
      same_as "$dir/target" "$reference" && [ -L "$dir/TEMPFILE.KDR" ]
      check "link of the effective user, the real one apart" $? "target replaced, link kept" 0 \
        "$created"
    else
      [ "$(cat "$dir/target")" = target ] && [ -L "$dir/TEMPFILE.KDR" ]
      check "link of the real user, another effective one" $? "target unchanged, link kept" 1 \
        "$(not_created "Path/File access error")"
    fi
  done
}

row_planted_directory() {
  private_files
  fresh planted-directory 1777
  as_user $user_a ln -s "$work/private" "$dir/SUB"
  run_in_dir -- kedra2 $'LIST\r\nSUB\\OUT.KDR\r\n'
  [ ! -e "$work/private/OUT.KDR" ]
  check "another user's link to root's directory on the way, root runs kedra2" $? \
    "nothing created in root's directory" 1 "SUB\\OUT.KDR file not created: Path/File access error"
}

row_planted_listing() {
  private_files
  printf 'STATION LIST\r\n1      SECRET    [    1A2B]  [    00000001]\r\n' >"$work/private/list"
  chmod 600 "$work/private/list"
  fresh planted-listing 1777
  rm "$dir/LIST" "$dir/TEMPFILE.KDR"
  as_user $user_a ln -s "$work/private/list" "$dir/LIST"
  run_in_dir -- kedraf
  [ ! -e "$dir/TEMPFILE.KDR" ]
  check "another user's link as the listing, root runs" $? "no names file" 1 \
    "Sorry, that name is not valid"
}

# --- Names resolved once, every link judged -------------------------------
# Another user's link, matched ignoring case, on the way to the destination
# or the listing, and another user's link inside a link's target.
row_planted_directory_any_case() {
  private_files
  printf 'STATION LIST\r\n1      SECRET    [    1A2B]  [    00000001]\r\n' >"$work/private/LIST"
  fresh planted-any-case 1777
  as_user $user_a ln -s "$work/private" "$dir/evil"
  run_in_dir -- kedra2 $'LIST\r\nEVIL\\V\r\n'
  [ ! -e "$work/private/V" ]
  check "another user's link 'evil' on the way as EVIL\\V, root runs" $? \
    "nothing created in root's directory" 1 "EVIL\\V file not created: Path/File access error"
  run_in_dir -- kedra2 $'EVIL\\LIST\r\nOUT.KDR\r\n'
  [ ! -e "$dir/OUT.KDR" ]
  check "the same link on the way to the listing, EVIL\\LIST" $? "no names file" 1 \
    "Sorry, that name is not valid"
}

row_planted_link_inside_target() {
  private_files
  fresh planted-inside-target 1777
  as_user $user_a ln -s "$work/private" "$dir/evil"
  rm "$dir/TEMPFILE.KDR"
  ln -s evil/file "$dir/TEMPFILE.KDR"
  run_in_dir -- kedraf
  [ "$(cat "$work/private/file")" = "root only" ] && [ -L "$dir/TEMPFILE.KDR" ]
  check "root's own link whose target goes through another user's link" $? \
    "root's file unchanged, links kept" 1 "$(not_created "Path/File access error")"
}

# Who may own a followed link: the sticky directory's owner, and anyone where
# the directory is not sticky.
row_link_of_directory_owner() {
  fresh link-of-directory-owner 1777
  chown $user_b "$dir"
  printf 'target\n' >"$dir/target"
  rm "$dir/TEMPFILE.KDR"
  as_user $user_b ln -s target "$dir/TEMPFILE.KDR"
  run_in_dir -- kedraf
  same_as "$dir/target" "$reference" && [ -L "$dir/TEMPFILE.KDR" ]
  check "a link of the sticky directory's owner, root runs" $? "target replaced, link kept" 0 \
    "$created"
}

row_link_not_sticky() {
  fresh link-not-sticky 0777
  printf 'target\n' >"$dir/target"
  rm "$dir/TEMPFILE.KDR"
  as_user $user_a ln -s target "$dir/TEMPFILE.KDR"
  run_in_dir -- kedraf
  same_as "$dir/target" "$reference" && [ -L "$dir/TEMPFILE.KDR" ]
  check "another user's link in a shared directory that is not sticky" $? \
    "target replaced, link kept" 0 "$created"
}

# A chain of links: TEMPFILE.KDR -> L1 -> ... -> target, $1 links in all.
link_chain() {
  local links=$1 i
  fresh "chain-$links"
  printf 'target\n' >"$dir/target"
  rm "$dir/TEMPFILE.KDR"
  ln -s target "$dir/L$((links - 1))"
  for ((i = links - 1; i > 1; i--)); do ln -s "L$i" "$dir/L$((i - 1))"; done
  ln -s L1 "$dir/TEMPFILE.KDR"
  run_in_dir -- kedraf
}
row_link_chain_40() {
  link_chain 40
  same_as "$dir/target" "$reference" && [ -L "$dir/TEMPFILE.KDR" ]
  check "a chain of 40 links" $? "target replaced, links kept" 0 "$created"
}
row_link_chain_41() {
  link_chain 41
  [ "$(cat "$dir/target")" = target ] && [ -L "$dir/TEMPFILE.KDR" ]
  check "a chain of 41 links: ELOOP" $? "target unchanged, links kept" 1 \
    "$(not_created "Bad file name")"
}

row_unsearchable_directory() {
  fresh unsearchable
  chown $user_a "$dir"
  mkdir -m 700 "$dir/SUB"
  run_in_dir "$setpriv" --reuid=$user_a --regid=$user_a --clear-groups -- kedra2 $'LIST\r\nSUB\\OUT.KDR\r\n'
  [ -z "$(ls -A "$dir/SUB")" ]
  check "a part that is a directory the user cannot search (user)" $? "nothing created" 1 \
    "SUB\\OUT.KDR file not created: Path/File access error"
}

row_new_file_in_root_directory() {
  fresh root-directory
  rm "$dir/TEMPFILE.KDR"
  run_in_dir "$setpriv" --reuid=$user_a --regid=$user_a --clear-groups -- kedraf
  [ ! -e "$dir/TEMPFILE.KDR" ]
  check "a new file in root's 755 directory (user)" $? "no file" 1 \
    "$(not_created "Path/File access error")"
}

# A run in a chroot, its destination a link that sits in the root directory.
row_chroot_link_in_root() {
  fresh chroot
  mkdir "$dir/data"
  printf 'target\n' >"$dir/data/TARGET"
  rm "$dir/TEMPFILE.KDR"
  ln -s data/TARGET "$dir/TEMPFILE.KDR"
  cp "$kedraf" "$dir/kedraf"
  # A sanitizer build links dynamically, and finds no libraries there.
  env -i "$(command -v chroot)" "$dir" /kedraf </dev/null >/dev/null 2>&1
  [ $? -ne 127 ] || skip_row "kedraf does not run in a bare chroot (not linked statically)"
  (cd "$dir" && env -i "${leak_check[@]}" TEMPFILE=LIST.X "$(command -v chroot)" "$dir" /kedraf </dev/null >"$dir.out" 2>&1)
  status=$?
  results_of_last_run
  rm "$dir/kedraf"
  same_as "$dir/data/TARGET" "$reference" && [ -L "$dir/TEMPFILE.KDR" ]
  check "chrooted run, destination a link in /" $? "target replaced, link kept" 0 "$created"
}

# Another process's descriptor is a link like any other, not a stream of the
# run: the shell's standard output, a file, is replaced by the names file.
row_other_process_stream() {
  fresh other-process-stream
  printf 'earlier line\n' >"$dir/run.log"
  printf 'shell output\n' >"$dir/shell.out"
  (cd "$dir" && env -i "${leak_check[@]}" KEDRA2="$kedra2" bash -c \
    'printf "LIST\r\n/proc/$$/fd/1\r\n" | "$KEDRA2" >>run.log 2>&1; echo "exit $?" >>run.log' >>shell.out)
  status=$(tail -1 "$dir/run.log" | sed -n 's/^exit //p')
  closing=$(tr -d '\r' <"$dir/run.log" | grep -a -o -E '[^ ]+ file (not )?created.*' | sed 's/ *$//')
  [ "$(head -1 "$dir/run.log")" = "earlier line" ] && same_as "$dir/shell.out" "$reference" &&
    ! grep -q -a NETWORK "$dir/run.log"
  check "kedra2 >> run.log, destination /proc/(the shell's pid)/fd/1" $? \
    "the shell's output file replaced by the names file, run.log: transcript only" 0 \
    "$(tr -d '\r' <"$dir/run.log" | grep -a -o -E '/PROC/[0-9]+/FD/1 file created\.' | head -1)"
}

# A rename the host refuses as crossing devices: written in place.
row_rename_exdev() {
  local inode
  fresh rename-exdev
  inode=$(stat -c %i "$dir/TEMPFILE.KDR")
  run_in_dir "$strace" -qq -o /dev/null -e trace=rename,renameat,renameat2 \
    -e inject=rename,renameat,renameat2:error=EXDEV -- kedraf
  same_as "$dir/TEMPFILE.KDR" "$reference" && [ "$(stat -c %i "$dir/TEMPFILE.KDR")" = "$inode" ]
  check "the rename gives EXDEV" $? "new content in place" 0 "$created"
}

# Another user swaps a directory of their own, in a shared sticky
# directory, with a link to root's private directory (RENAME_EXCHANGE, in
# a loop) while root runs: no run may reach root's directory, as destination
# or as listing, and no run may leave a temporary file in either.
race_runs=200
swap_loop() { # swap_loop A B: as user_b, exchanges the names A and B until killed
  local python=/usr/bin/python3
  [ -x "$python" ] || skip_row "needs the host's python3 for another user's renameat2"
  # setpriv itself, not the as_user function, so that the helper's pid is the
  # swapping process's (setpriv runs it in its place): a function in the
  # background runs in a shell of its own, whose end leaves the swapping on.
  "$setpriv" --reuid=$user_b --regid=$user_b --clear-groups "$python" -c 'import ctypes, sys
libc = ctypes.CDLL(None, use_errno=True)
a, b = (name.encode() for name in sys.argv[1:3])
print("swapping", flush=True)
while True:
    libc.renameat2(-100, a, -100, b, 2)' "$1" "$2" >"$dir.swap" 2>&1 &
  helpers+=($!)
  wait_for_log "$dir.swap" 1 swapping || skip_row "the swapping helper did not start"
}
# Sets up $dir (sticky, shared) with user_b's EDIR and user_b's link SWAP to
# root's private directory, which holds VICTIM and a listing of a secret.
race_setup() {
  private_files
  printf 'root only\n' >"$work/private/VICTIM"
  printf 'STATION LIST\r\n1      SECRET    [    1A2B]  [    00000001]\r\n' >"$work/private/LIST"
  chmod 600 "$work/private/VICTIM" "$work/private/LIST"
  fresh "$1" 1777
  as_user $user_b mkdir -m 755 "$dir/EDIR"
  as_user $user_b cp "$listing" "$dir/EDIR/LIST"
  as_user $user_b ln -s "$work/private" "$dir/SWAP"
}
# Whether $work/private holds only what race_setup put there, unchanged.
private_untouched() {
  [ "$(ls -A "$work/private" | tr '\n' ' ')" = "LIST VICTIM file " ] &&
    [ "$(cat "$work/private/VICTIM")" = "root only" ]
}
# Runs kedra2 $race_runs times with input $1; the runs' closing lines other
# than the ones after it go to $odd, their exit statuses other than 0 and 1
# to $bad.
race_runs_of() {
  local input=$1 i line known
  shift
  odd='' bad=''
  for ((i = 0; i < race_runs; i++)); do
    run_in_dir -- kedra2 "$input"
    known=no
    for line in "$@"; do [ "$closing" = "$line" ] && known=yes; done
    [ $known = yes ] || odd+="$closing;"
    [ "$status" -le 1 ] || bad+="$status "
    # The listing: a names file never holds the secret.
    if grep -q -a SECRET "$dir/OUT.KDR" 2>/dev/null; then odd+="secret read;"; break; fi
    private_untouched || { odd+="root's directory changed;"; break; }
  done
}
race_check() { # race_check NAME: the verdict of the runs
  local left
  left=$(find "$dir/EDIR" "$work/private" -name '.kedra-*' -printf '%f ')
  status=${bad:-0}
  closing=${odd:-"each run created or refused"}
  private_untouched && [ -z "$left" ]
  check "$1" $? "root's directory unchanged, no temporary file anywhere" 0 \
    "each run created or refused"
}

row_race_swapped_destination() {
  race_setup race-destination
  swap_loop "$dir/EDIR" "$dir/SWAP"
  race_runs_of $'LIST\r\nEDIR\\VICTIM\r\n' 'EDIR\VICTIM file created.' \
    'EDIR\VICTIM file not created: Path/File access error'
  race_check "destination EDIR\\VICTIM, EDIR swapped for a link to root's directory ($race_runs runs)"
}

row_race_swapped_listing() {
  race_setup race-listing
  swap_loop "$dir/EDIR" "$dir/SWAP"
  race_runs_of $'EDIR\\LIST\r\nOUT.KDR\r\n' 'OUT.KDR file created.' \
    'OUT.KDR file not created: Path/File access error' 'Sorry, that name is not valid'
  race_check "listing EDIR\\LIST, EDIR swapped for a link to root's directory ($race_runs runs)"
}

# --- The program's own streams -------------------------------------------
# kedra2 >> run.log with the destination $1: the names file goes into the
# log at its end, through the program's own stream.
own_stream() {
  local stream=$1 inode body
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
}
# A standard stream closed at the start is opened on /dev/null before the
# listing is, so the names file that it is the destination of goes nowhere,
# and no file of the program's own takes its number.
row_stream_stdout() {
  own_stream 'C:\DEV\STDOUT'
  # Nor does it make a file of that name in /dev.
  [ ! -e /dev/STDOUT ] && [ ! -e /dev/STDERR ] || skip_row "/dev holds a file STDOUT or STDERR"
  fresh stream-stdout-closed
  (cd "$dir" && printf 'LIST\r\nC:\\DEV\\STDOUT\r\n' | env -i "${leak_check[@]}" "$kedra2" 1>&- 2>"$dir.err")
  status=$?
  closing=""
  cmp -s "$dir/LIST" "$listing" && same_as "$dir/TEMPFILE.KDR" -old && [ ! -s "$dir.err" ] &&
    [ "$(ls "$dir")" = "$(printf 'LIST\nTEMPFILE.KDR')" ] && [ ! -e /dev/STDOUT ]
  check "kedra2 1>&-, destination C:\\DEV\\STDOUT" $? "listing and old names file unchanged" 0 ""
  fresh stream-stderr-closed
  (cd "$dir" && printf 'LIST\r\nC:\\DEV\\STDERR\r\n' | env -i "${leak_check[@]}" "$kedra2" >"$dir.out" 2>&-)
  status=$?
  results_of_last_run
  cmp -s "$dir/LIST" "$listing" && same_as "$dir/TEMPFILE.KDR" -old &&
    [ "$(ls "$dir")" = "$(printf 'LIST\nTEMPFILE.KDR')" ] && [ ! -e /dev/STDERR ]
  check "kedra2 2>&-, destination C:\\DEV\\STDERR" $? "listing and old names file unchanged" 0 \
    "C:\\DEV\\STDERR file created."
}
row_stream_dos_fd1() { own_stream 'C:\DEV\FD\1'; }
row_stream_proc_self_fd1() { own_stream '/proc/self/fd/1'; }

# --- Listing failures after the open test --------------------------------
# kedra2 tests the listing at its prompt and opens it again for the load; the
# load's open, the second of the listing, is held back by strace until the
# listing is changed ($1: delete, directory, unreadable).
load_open='"LIST", O_RDONLY\|O_NOCTTY'
listing_changed() {
  local how=$1 log want what load prefix=()
  fresh "listing-$how"
  log=$dir.strace
  if [ "$how" = unreadable ]; then
    chown $user_a "$dir" "$dir/LIST" "$dir/TEMPFILE.KDR"
    prefix=("$setpriv" --reuid=$user_a --regid=$user_a --clear-groups)
  fi
  load=$(nth_openat "$load_open" 2 kedra2 "${prefix[@]}")
  printf 'LIST\r\nTEMPFILE.KDR\r\n' >"$dir.in"
  held_log=$log
  start_held -e trace=openat -e "inject=openat:delay_enter=60000000:when=${load:-1}" "$dir.in" -- \
    env -i "${leak_check[@]}" "${prefix[@]}" "$kedra2"
  if wait_for_log "$log" "${load:-1}" "openat("; then
    case $how in
      delete) rm -f "$dir/LIST" ;;
      directory) rm -f "$dir/LIST" && mkdir "$dir/LIST" ;;
      unreadable) chmod 000 "$dir/LIST" ;;
    esac
  fi
  release_held "$load_open"
  results_of_last_run
  want="File not found"
  [ "$how" = delete ] || want="Path/File access error"
  [ $held_call = 0 ] && same_as "$dir/TEMPFILE.KDR" -old
  case $how in
    delete) what="deleted" ;;
    directory) what="replaced by a directory" ;;
    unreadable) what="made unreadable (user)" ;;
  esac
  check "kedra2: listing $what between the test and the load" $? "old names file kept" 1 \
    "$(not_created "$want")"
}
row_listing_deleted() { listing_changed delete; }
row_listing_directory() { listing_changed directory; }
row_listing_unreadable() { listing_changed unreadable; }

# kedraf loads the listing its test opened: deleted while the open file
# waits for its first read, it is still converted whole.
row_listing_deleted_after_its_one_open() {
  local log first_read
  fresh listing-deleted-after-the-open
  log=$dir.strace
  # Which read is the listing's first, from a run of its own (a program
  # linked dynamically reads its libraries first).
  traced_log "$dir.count"
  (cd "$dir" && env -i "${leak_check[@]}" TEMPFILE=LIST.X "$strace" -qq -y -o "$dir.count" \
    -e trace=read "$kedraf" </dev/null >/dev/null 2>&1)
  printf '%s' "$old_content" >"$dir/TEMPFILE.KDR"
  first_read=$(grep -n -E "^read\([0-9]+<$dir/LIST>" "$dir.count" | head -n 1 | cut -d: -f1)
  held_log=$log
  start_held -y -e trace=openat,read -e "inject=read:delay_enter=60000000:when=${first_read:-1}" \
    /dev/null -- env -i "${leak_check[@]}" TEMPFILE=LIST.X "$kedraf"
  wait_for_log "$log" 1 '"LIST", O_RDONLY|O_NOCTTY' && wait_for_log "$log" "${first_read:-1}" "read(" &&
    rm -f "$dir/LIST"
  release_held "^read\\([0-9]+<$dir/LIST"
  results_of_last_run
  same_as "$dir/TEMPFILE.KDR" "$reference" && [ "$(grep -c -E "$load_open" "$log")" = 1 ] &&
    [ $held_call = 0 ]
  check "kedraf: listing deleted after its one open, before the load" $? \
    "new names file, from one open" 0 "$created"
}

# Faults injected into the listing's own calls.
big_listing() {
  {
    printf 'STATION LIST\r\n'
    for i in $(seq 1 900); do
      printf '%-7dST%-10d[    1A2B]  [    %08X]%400s\r\n' "$i" "$i" $((i * 7919)) ""
    done
  } >"$dir/LIST"
}
# listing_fault NAME INJECTION MESSAGE [big]
listing_fault() {
  local name=$1 injection=$2 message=$3 size=${4:-} meant=0
  fresh "inject-$(tr -c 'a-z0-9' '-' <<<"${injection}")"
  [ "$size" = big ] && big_listing
  if [[ $injection == openat:*:when=load ]]; then
    injection=${injection%load}$(nth_openat "$load_open" 2 kedra2)
    traced_log "$dir.injected"
    run_in_dir "$strace" -qq -o "$dir.injected" -e trace=openat -e "inject=$injection" -- kedra2 \
      $'LIST\r\nTEMPFILE.KDR\r\n'
    injected_as_meant "$dir.injected" "$load_open" || meant=1
  else
    # Only the listing's own reads are traced (-P), so they alone are counted.
    run_in_dir "$strace" -qq -o /dev/null -P "$dir/LIST" -e trace=read -e "inject=$injection" -- kedraf
  fi
  [ $meant = 0 ] && same_as "$dir/TEMPFILE.KDR" -old
  check "$name" $? "old names file kept" 1 "$(not_created "$message")"
}
row_listing_read_eio() { listing_fault "every read of the listing: EIO" read:error=EIO "Device I/O error"; }
row_listing_read_eio_fifth_on() {
  listing_fault "the fifth read on: EIO (listing of 380 KB)" read:error=EIO:when=5+ "Device I/O error" big
}
row_listing_read_eio_once() {
  listing_fault "one transient EIO, the second read" read:error=EIO:when=2 "Device I/O error" big
}
row_listing_read_eagain() {
  listing_fault "a read that would block: EAGAIN" read:error=EAGAIN "Device I/O error"
}
# kedra2's load opens the listing a second time: no free handle there.
row_listing_open_emfile() {
  listing_fault "kedra2: EMFILE at the load's open" openat:error=EMFILE:when=load "File not found"
}

# A write that fails only at the close of the new file (a network file
# system writes out there): which close that is, a first traced run tells.
# With an old names file the new one is closed before its rename; with none
# it is closed under the destination's name, which it loses again.
row_close_fails() {
  local nth old new_close='^close\([0-9]+<[^>]*/(#[0-9]+|\.kedra-[^>]*)>'
  for old in old none; do
    fresh "close-fails-$old"
    [ "$old" = old ] || rm "$dir/TEMPFILE.KDR"
    (cd "$dir" && env -i "${leak_check[@]}" TEMPFILE=LIST.X "$strace" -qq -y -o "$dir.trace" \
      -e trace=close "$kedraf" </dev/null >/dev/null 2>&1)
    cp "$listing" "$dir/LIST"
    rm -f "$dir/TEMPFILE.KDR"
    [ "$old" = none ] || printf '%s' "$old_content" >"$dir/TEMPFILE.KDR"
    nth=$(grep -n -E "$new_close" "$dir.trace" | head -n 1 | cut -d: -f1)
    run_in_dir "$strace" -qq -y -o "$dir.injected" -e trace=close \
      -e "inject=close:error=EIO:when=${nth:-1}" -- kedraf
    if [ "$old" = old ]; then
      injected_as_meant "$dir.injected" "$new_close" && same_as "$dir/TEMPFILE.KDR" -old
      check "EIO at the close of the new file, before its rename" $? "old names file kept" 1 \
        "$(not_created "Device I/O error")"
    else
      injected_as_meant "$dir.injected" "$new_close" && [ ! -e "$dir/TEMPFILE.KDR" ]
      check "EIO at the close of the new file, no old names file" $? "no names file" 1 \
        "$(not_created "Device I/O error")"
    fi
  done
}

row_kmsg() {
  [ -r /proc/kmsg ] || skip_row "/proc/kmsg is not readable here"
  fresh kmsg
  (cd "$dir" && env -i "${leak_check[@]}" 'TEMPFILE=C:\PROC\KMSG.X' timeout 20 "$kedraf" </dev/null >"$dir.out" 2>&1)
  status=$?
  results_of_last_run
  same_as "$dir/TEMPFILE.KDR" -old
  check "TEMPFILE='C:\\PROC\\KMSG.X', root (no wait)" $? "old names file kept" 1 \
    "$(not_created "Device I/O error")"
}

# --- Written in place where a rename would change more -------------------
row_closed_directory() {
  local inode
  fresh closed-directory
  chmod 666 "$dir/TEMPFILE.KDR"
  inode=$(stat -c %i "$dir/TEMPFILE.KDR")
  run_in_dir "$setpriv" --reuid=$user_a --regid=$user_a --clear-groups -- kedraf
  same_as "$dir/TEMPFILE.KDR" "$reference" && [ "$(stat -c %i "$dir/TEMPFILE.KDR")" = "$inode" ]
  check "writable file, directory takes no new file (user)" $? "new content in place" 0 "$created"
}

row_sticky_other_owner() {
  fresh sticky-other-owner 1777
  chown $user_b "$dir/TEMPFILE.KDR"
  chmod 666 "$dir/TEMPFILE.KDR"
  run_in_dir "$setpriv" --reuid=$user_a --regid=$user_a --clear-groups -- kedraf
  same_as "$dir/TEMPFILE.KDR" "$reference" && [ "$(stat -c %u "$dir/TEMPFILE.KDR")" = $user_b ]
  check "sticky directory, another user's writable file (user)" $? "new content in place, owner kept" 0 \
    "$created"
}

row_other_owner() {
  fresh other-owner
  chown $user_a "$dir"
  chown $user_b:$user_b "$dir/TEMPFILE.KDR"
  chmod 666 "$dir/TEMPFILE.KDR"
  run_in_dir "$setpriv" --reuid=$user_a --regid=$user_a --clear-groups -- kedraf
  same_as "$dir/TEMPFILE.KDR" "$reference" && [ "$(stat -c %u:%g "$dir/TEMPFILE.KDR")" = $user_b:$user_b ]
  check "another user's file in the runner's directory (user)" $? "new content in place, owner kept" 0 \
    "$created"
}

row_hard_link() {
  fresh hard-link
  ln "$dir/TEMPFILE.KDR" "$dir/OTHER"
  run_in_dir -- kedraf
  same_as "$dir/TEMPFILE.KDR" "$reference" && same_as "$dir/OTHER" "$reference"
  check "hard-linked destination" $? "both names show the new content" 0 "$created"
}

row_hard_link_full() {
  fresh hard-link-full
  ln "$dir/TEMPFILE.KDR" "$dir/OTHER"
  run_in_dir "$strace" -qq -o /dev/null -e trace=fallocate -e inject=fallocate:error=ENOSPC -- kedraf
  same_as "$dir/TEMPFILE.KDR" -old && same_as "$dir/OTHER" -old
  check "hard-linked destination, medium full" $? "old content on both names" 1 \
    "$(not_created "Disk full")"
}

# Where the host cannot reserve room, only content that fits in the old
# file's blocks is written in place: the destination, given a second name,
# is written with fallocate refused.
run_hard_linked_without_reserve() {
  ln "$dir/TEMPFILE.KDR" "$dir/OTHER"
  run_in_dir "$strace" -qq -o /dev/null -e trace=fallocate -e inject=fallocate:error=EOPNOTSUPP -- kedraf
}
both_names_hold() { cmp -s "$dir/TEMPFILE.KDR" "$1" && cmp -s "$dir/OTHER" "$1"; }

row_no_reserve_longer_old() {
  fresh no-reserve-longer-old
  cat "$reference" "$reference" >"$dir/TEMPFILE.KDR"
  run_hard_linked_without_reserve
  both_names_hold "$reference"
  check "hard-linked, no room reserved, old content longer" $? "new content in place, cut to length" 0 \
    "$created"
}

# Longer than the old file's blocks: a names file of some 45 KB over one of
# 16 bytes in one block.
row_no_reserve_shorter_old() {
  fresh no-reserve-shorter-old
  big_listing
  run_hard_linked_without_reserve
  same_as "$dir/TEMPFILE.KDR" -old && same_as "$dir/OTHER" -old
  check "hard-linked, no room reserved, old content shorter than the new and its blocks" $? \
    "old content on both names" 1 "$(not_created "Path/File access error")"
}

# Longer than the old content, but within the block it has; 120 stations
# (some 6 KB) are more than that one block of 4 KiB holds.
row_no_reserve_within_old_blocks() {
  local stations
  for stations in 20 120; do
    fresh "no-reserve-within-blocks-$stations"
    {
      printf 'STATION LIST\r\n'
      for i in $(seq 1 "$stations"); do printf '%-7dST%-10d[    1A2B]  [    %08X]\r\n' "$i" "$i" $((i * 7919)); done
    } >"$dir/LIST"
    [ "$(stat -c %b "$dir/TEMPFILE.KDR")" -ge 8 ] || skip_row "the old file has no block of 4 KiB"
    # 120 stations exceed one block of 4 KiB only.
    [ "$stations" = 20 ] || [ "$(stat -c %b "$dir/TEMPFILE.KDR")" = 8 ] || continue
    run_hard_linked_without_reserve
    if [ "$stations" = 20 ]; then
      both_names_hold "$reference"
      check "hard-linked, no room reserved, old content shorter, new one within its block" $? \
        "new content in place on both names" 0 "$created"
    else
      same_as "$dir/TEMPFILE.KDR" -old && same_as "$dir/OTHER" -old
      check "hard-linked, no room reserved, 120 stations over one block of 4 KiB" $? \
        "old content on both names" 1 "$(not_created "Path/File access error")"
    fi
  done
}

row_no_reserve_same_length() {
  fresh no-reserve-same-length
  head -c "$(stat -c %s "$reference")" /dev/zero | tr '\0' x >"$dir/TEMPFILE.KDR"
  run_hard_linked_without_reserve
  both_names_hold "$reference"
  check "hard-linked, no room reserved, old content of the same length" $? \
    "new content in place on both names" 0 "$created"
}

# An old file longer than the new content (some 45 KB) whose blocks hold
# less than it: a sparse file, of which only 4 KiB are written.
row_no_reserve_sparse_old() {
  fresh no-reserve-sparse-old
  big_listing
  rm "$dir/TEMPFILE.KDR"
  printf '%s' "$old_content" >"$dir/TEMPFILE.KDR"
  truncate -s 200K "$dir/TEMPFILE.KDR"
  cp "$dir/TEMPFILE.KDR" "$dir.before"
  run_hard_linked_without_reserve
  cmp -s "$dir/TEMPFILE.KDR" "$dir.before" && cmp -s "$dir/OTHER" "$dir.before"
  check "hard-linked, no room reserved, sparse old file of 200 KiB (4 KiB written)" $? \
    "old content on both names" 1 "$(not_created "Path/File access error")"
}

# The same on a file system that has no fallocate (ext4 without extents),
# full: a sparse old file of 200 KiB with 16 KiB written.
row_no_fallocate_ext4_full() {
  command -v mkfs.ext4 >/dev/null || skip_row "needs mkfs.ext4"
  fresh no-fallocate-ext4
  local image=$work/ext4.img
  truncate -s 4M "$image"
  mkfs.ext4 -q -O ^extent,^64bit,^has_journal -b 1024 -m 0 "$image" >/dev/null 2>&1 ||
    skip_row "mkfs.ext4 failed"
  mount -o loop "$image" "$dir" 2>/dev/null || skip_row "no loop mount here"
  cp "$listing" "$dir/LIST"
  big_listing
  head -c 16K /dev/urandom >"$dir/TEMPFILE.KDR"
  truncate -s 200K "$dir/TEMPFILE.KDR"
  ln "$dir/TEMPFILE.KDR" "$dir/OTHER"
  cp "$dir/TEMPFILE.KDR" "$work/ext4.before"
  head -c 8M /dev/zero >"$dir/FILLER" 2>/dev/null
  run_in_dir -- kedraf
  rm -f "$dir/FILLER"
  cmp -s "$dir/TEMPFILE.KDR" "$work/ext4.before" && cmp -s "$dir/OTHER" "$work/ext4.before"
  check "ext4 without fallocate, full, hard-linked sparse old file (16 of 200 KiB)" $? \
    "old content on both names" 1 "$(not_created "Path/File access error")"
  umount "$dir"
}

# A file-size limit below the new length: fallocate does not look at it. A
# limit of exactly the new length lets the whole file through.
row_file_size_limit_in_place() {
  command -v prlimit >/dev/null || skip_row "needs prlimit"
  local length limit
  for limit in 20000 length-1 length; do
    fresh "file-size-limit-$limit"
    {
      printf 'STATION LIST\r\n'
      for i in $(seq 1 999); do printf '%-7dST%-10d[    1A2B]  [    %08X]\r\n' "$i" "$i" $i; done
    } >"$dir/LIST"
    if [ -z "${length:-}" ]; then
      run_in_dir -- kedraf
      length=$(stat -c %s "$dir/TEMPFILE.KDR")
      cp "$dir/TEMPFILE.KDR" "$work/limit.new"
    fi
    head -c 60000 /dev/zero | tr '\0' o >"$dir/TEMPFILE.KDR"
    cp "$dir/TEMPFILE.KDR" "$dir.before"
    ln "$dir/TEMPFILE.KDR" "$dir/OTHER"
    run_in_dir "$(command -v prlimit)" --fsize=$((limit)) -- kedraf
    if [ "$limit" = length ]; then
      cmp -s "$dir/TEMPFILE.KDR" "$work/limit.new" && cmp -s "$dir/OTHER" "$work/limit.new"
      check "hard-linked 60,000 bytes, names file of $length, file-size limit $length" $? \
        "new content on both names" 0 "$created"
    else
      cmp -s "$dir/TEMPFILE.KDR" "$dir.before" && cmp -s "$dir/OTHER" "$dir.before"
      check "hard-linked 60,000 bytes, names file of $length, file-size limit $((limit))" $? \
        "old content on both names" 1 "$(not_created "Disk full")"
    fi
  done
}

# A signal comes with the in-place overwrite, before the cut to the new
# length: strace sends it as the first pwrite64 starts, so no delay is
# waited out. A fatal one waits until the file is whole; SIGINT, which a
# program that reads no entry ignores, changes nothing of the run.
row_signal_before_the_cut() {
  local signal number want_status want_line
  for signal in HUP USR1 TERM INT; do
    fresh "signal-before-cut-$signal"
    cat "$reference" "$reference" >"$dir/TEMPFILE.KDR"
    ln "$dir/TEMPFILE.KDR" "$dir/OTHER"
    run_in_dir "$strace" -qq -o "$dir.strace" -e trace=pwrite64,ftruncate \
      -e "inject=pwrite64:signal=$signal:when=1" -- kedraf
    number=$(kill -l "$signal")
    want_status=$((128 + number)) want_line=""
    [ "$signal" != INT ] || want_status=0 want_line=$created
    grep -q -E "^--- SIG$signal " "$dir.strace" && same_as "$dir/TEMPFILE.KDR" "$reference" &&
      same_as "$dir/OTHER" "$reference"
    check "SIG$signal with the in-place write, before the cut (hard-linked)" $? \
      "whole new content on both names" $want_status "$want_line"
  done
}

# Random SIGTERMs and SIGHUPs at a hard-linked destination: each run leaves
# either the whole old or the whole new content.
row_signals_in_place_random() {
  local run pid mixed=0 signal
  fresh signals-random
  for run in $(seq 1 200); do
    cat "$reference" "$reference" >"$dir/TEMPFILE.KDR"
    rm -f "$dir/OTHER"
    ln "$dir/TEMPFILE.KDR" "$dir/OTHER"
    signal=TERM
    [ $((run % 4)) -ne 0 ] || signal=HUP
    env -C "$dir" -i TEMPFILE=LIST.X "$kedraf" </dev/null >/dev/null 2>&1 &
    pid=$!
    sleep "0.00$((RANDOM % 10))"
    kill -$signal $pid 2>/dev/null
    { wait $pid; } 2>/dev/null
    if ! same_as "$dir/TEMPFILE.KDR" "$reference" && ! cmp -s "$dir/TEMPFILE.KDR" <(cat "$reference" "$reference"); then
      mixed=$((mixed + 1))
      echo "run $run (SIG$signal): $(stat -c %s "$dir/TEMPFILE.KDR") bytes," \
        "$(cmp "$dir/TEMPFILE.KDR" "$reference" 2>&1 | head -1)"
    fi
  done
  status=0
  closing=""
  [ $mixed -eq 0 ]
  check "200 random SIGTERMs and SIGHUPs, hard-linked destination ($mixed mixed)" $? \
    "whole old or whole new content, every run" 0 ""
}

# EIO at the close of an in-place write.
row_close_fails_in_place() {
  local nth
  fresh close-fails-in-place
  ln "$dir/TEMPFILE.KDR" "$dir/OTHER"
  (cd "$dir" && env -i "${leak_check[@]}" TEMPFILE=LIST.X "$strace" -qq -y -o "$dir.trace" \
    -e trace=close "$kedraf" </dev/null >/dev/null 2>&1)
  printf '%s' "$old_content" >"$dir/TEMPFILE.KDR"
  nth=$(grep -n -E "^close\([0-9]+<$dir/(TEMPFILE.KDR|OTHER)>" "$dir.trace" | tail -n 1 | cut -d: -f1)
  run_in_dir "$strace" -qq -y -o "$dir.injected" -e trace=close \
    -e "inject=close:error=EIO:when=${nth:-1}" -- kedraf
  # The call refused is the close of the names file itself, in this run; the
  # content was flushed before it, so the run has written the file, on both
  # names.
  grep -q -E "^close\([0-9]+<$dir/(TEMPFILE.KDR|OTHER)>\) = -1 EIO .*\(INJECTED\)" "$dir.injected" &&
    both_names_hold "$reference"
  check "EIO at the close of an in-place write, after its flush (hard-linked)" $? \
    "new content on both names, close refused" 0 "$created"
}

# Root replaces a file that grants writing to its group only, and keeps its
# mode.
row_root_group_writable() {
  fresh root-0464
  chmod 0464 "$dir/TEMPFILE.KDR"
  run_in_dir -- kedraf
  same_as "$dir/TEMPFILE.KDR" "$reference" && [ "$(stat -c %a "$dir/TEMPFILE.KDR")" = 464 ]
  check "root, destination of mode 0464" $? "new content, mode 0464 kept" 0 "$created"
}

# A replaced file keeps its ACL and its user and security attributes.
attributes_of() {
  getfacl -cp "$1"
  getfattr -d -m '^(user|security)\.' --absolute-names "$1" | tail -n +2
}
row_acl_and_attributes_kept() {
  command -v setfacl >/dev/null && command -v setfattr >/dev/null || skip_row "needs acl and attr"
  local before after
  fresh acl-kept
  chown $user_a:$user_a "$dir/TEMPFILE.KDR"
  chmod 660 "$dir/TEMPFILE.KDR"
  setfacl -m u:nobody:rw,u:$user_b:--- "$dir/TEMPFILE.KDR" && setfattr -n user.origin -v north "$dir/TEMPFILE.KDR" ||
    skip_row "no ACL or user attributes here"
  setfattr -n security.kedra -v south "$dir/TEMPFILE.KDR" || skip_row "no security attributes here"
  before=$(attributes_of "$dir/TEMPFILE.KDR")
  run_in_dir -- kedraf
  after=$(attributes_of "$dir/TEMPFILE.KDR")
  same_as "$dir/TEMPFILE.KDR" "$reference" && [ "$before" = "$after" ] &&
    [ "$(stat -c %u:%g:%a "$dir/TEMPFILE.KDR")" = $user_a:$user_a:660 ]
  check "ACL u:nobody:rw, u:B:---, user.origin, security.kedra (root replaces)" $? \
    "new content, ACL and attributes kept" 0 "$created"

  # Where the attributes cannot be listed or set, the file is written in
  # place (the same inode, its attributes as they were); a file system that
  # has no attributes at all (ENOTSUP, which is EOPNOTSUPP on Linux) has
  # none to keep, and the file is replaced.
  local injection inode want
  # An attribute added between a size and a read (ERANGE) is read again.
  for injection in flistxattr:error=EOPNOTSUPP flistxattr:error=EIO fgetxattr:error=EIO \
    fsetxattr:error=EOPNOTSUPP flistxattr:error=ERANGE:when=2 fgetxattr:error=ERANGE:when=2; do
    fresh "attributes-$(tr -c 'a-z0-9' '-' <<<"$injection")"
    [ "$injection" = flistxattr:error=EOPNOTSUPP ] || setfattr -n user.origin -v north "$dir/TEMPFILE.KDR" ||
      skip_row "no user attributes here"
    inode=$(stat -c %i "$dir/TEMPFILE.KDR")
    before=$(getfattr -d -m '^(user|security)\.' --absolute-names "$dir/TEMPFILE.KDR")
    run_in_dir "$strace" -qq -o "$dir.injected" -e trace=flistxattr,fgetxattr,fsetxattr -e "inject=$injection" -- kedraf
    want="written in place, attributes as they were"
    if [ "$injection" = flistxattr:error=EOPNOTSUPP ]; then
      want="replaced (a new inode)"
      [ "$(stat -c %i "$dir/TEMPFILE.KDR")" != "$inode" ]
    elif [[ $injection == *ERANGE* ]]; then
      want="replaced (a new inode), attributes kept"
      [ "$(stat -c %i "$dir/TEMPFILE.KDR")" != "$inode" ] &&
        [ "$(getfattr -d -m '^(user|security)\.' --absolute-names "$dir/TEMPFILE.KDR")" = "$before" ]
    else
      [ "$(stat -c %i "$dir/TEMPFILE.KDR")" = "$inode" ] &&
        [ "$(getfattr -d -m '^(user|security)\.' --absolute-names "$dir/TEMPFILE.KDR")" = "$before" ]
    fi && injected_as_meant "$dir.injected" "^${injection%%:*}\(" && same_as "$dir/TEMPFILE.KDR" "$reference"
    check "$injection at the copy of the attributes" $? "new content, $want" 0 "$created"
  done
}

# The named temporary file, where the host gives no anonymous one: created
# 0600, under a name no other user can foresee.
named_only() {
  count_calls
  named_prefix=(-e "inject=openat:error=EOPNOTSUPP:when=$anonymous_open")
}

# Also where the anonymous file cannot be given a name: its link by handle
# and through /proc both refused (ENOENT, as without /proc).
row_named_temporary_0600() {
  local log how
  named_only
  for how in anonymous-refused link-refused; do
    fresh "named-0600-$how"
    chmod 600 "$dir/TEMPFILE.KDR"
    log=$dir.strace
    if [ "$how" = anonymous-refused ]; then
      run_in_dir "$strace" -qq -o "$log" -e trace=openat "${named_prefix[@]}" -- kedraf
      injected_as_meant "$log" 'O_TMPFILE'
    else
      run_in_dir "$strace" -qq -o "$log" -e trace=openat,linkat -e inject=linkat:error=ENOENT -- kedraf
      [ "$(grep -c -E '^linkat\(.*\(INJECTED\)' "$log")" = 2 ]
    fi &&
      grep -E '\.kedra-[^"]*", O_WRONLY\|O_CREAT\|O_EXCL[^)]*, 0600\)' "$log" >/dev/null &&
      same_as "$dir/TEMPFILE.KDR" "$reference" && [ "$(stat -c %a "$dir/TEMPFILE.KDR")" = 600 ]
    check "named temporary file for a 0600 destination ($how)" $? \
      "created 0600, new content, mode 600" 0 "$created"
  done
  # A link by handle refused otherwise (EPERM) is a refusal of the directory,
  # not a missing /proc: the destination is written in place.
  local inode
  fresh named-0600-handle-link-eperm
  chmod 600 "$dir/TEMPFILE.KDR"
  inode=$(stat -c %i "$dir/TEMPFILE.KDR")
  run_in_dir "$strace" -qq -o "$dir.strace" -e trace=linkat -e inject=linkat:error=EPERM:when=1 -- kedraf
  [ "$(grep -c '^linkat(' "$dir.strace")" = 1 ] && injected_as_meant "$dir.strace" 'AT_EMPTY_PATH' &&
    [ "$(stat -c %i "$dir/TEMPFILE.KDR")" = "$inode" ] && same_as "$dir/TEMPFILE.KDR" "$reference"
  check "the anonymous file's link by handle refused (EPERM)" $? "new content in place, mode 600" 0 \
    "$created"
}

# Another user plants every name of the form .kedra-PID-N.tmp for the run's
# PID: the run is stopped before it starts its program, the names are
# planted, and strace takes it over.
row_planted_temporary_names() {
  local target tracer planted=() ok
  named_only
  fresh planted-temporary 1777
  chmod 666 "$dir/TEMPFILE.KDR"
  (cd "$dir" && exec env -i "${leak_check[@]}" TEMPFILE=LIST.X "$(command -v bash)" -c \
    'kill -STOP $$; exec "$0"' "$kedraf" </dev/null >"$dir.out" 2>&1) &
  target=$!
  wait_until_stopped $target
  for i in $(seq 0 99); do as_user $user_a ln -s "$reference" "$dir/.kedra-$target-$i.tmp"; done
  traced_log "$dir.injected"
  "$strace" -qq -o "$dir.injected" -e trace=openat -p $target "${named_prefix[@]}" &
  tracer=$!
  wait_until_traced $target $tracer
  kill -CONT $target
  wait $target
  status=$?
  wait $tracer
  results_of_last_run
  mapfile -t planted < <(find "$dir" -maxdepth 1 -name '.kedra-*' -type l)
  same_as "$dir/TEMPFILE.KDR" "$reference"
  ok=$?
  [ ${#planted[@]} -eq 100 ] && injected_as_meant "$dir.injected" 'O_TMPFILE' || ok=1
  rm -f "${planted[@]}"
  check "another user plants .kedra-PID-0..99.tmp (named temporary file)" $ok \
    "new content, the planted links untouched" 0 "$created"
}

# A directory with the append-only attribute lets no name be removed: the
# destination is written in place, and no new file is ever made there.
row_append_only_directory() {
  fresh append-only
  chattr +a "$dir" 2>/dev/null || skip_row "no append-only attribute here"
  run_in_dir "$strace" -qq -o "$dir.strace" -e trace=openat -- kedraf
  local left
  left=$(litter)
  chattr -a "$dir"
  ! grep -q -E 'O_TMPFILE|O_CREAT' "$dir.strace" && same_as "$dir/TEMPFILE.KDR" "$reference" &&
    [ -z "$left" ]
  check "append-only directory (left: '$left')" $? "new content in place, no new file made" 0 \
    "$created"
  # Where the host has no statx (ENOSYS), the flags are asked by the ioctl.
  fresh append-only-no-statx
  chattr +a "$dir"
  run_in_dir "$strace" -qq -o "$dir.strace" -e trace=openat,statx -e inject=statx:error=ENOSYS -- kedraf
  left=$(litter)
  chattr -a "$dir"
  injected_as_meant "$dir.strace" '^statx\(' && ! grep -q -E 'O_TMPFILE|O_CREAT' "$dir.strace" &&
    same_as "$dir/TEMPFILE.KDR" "$reference" && [ -z "$left" ]
  check "append-only directory, statx ENOSYS (left: '$left')" $? \
    "new content in place, no new file made" 0 "$created"
  # One that its user may write but not read, where only the file's status
  # tells the attribute: the anonymous file's name is never left there.
  fresh append-only-unreadable 0733
  chown $user_a:$user_a "$dir/TEMPFILE.KDR"
  chattr +a "$dir"
  run_in_dir "$setpriv" --reuid=$user_a --regid=$user_a --clear-groups -- kedraf
  left=$(litter)
  chattr -a "$dir"
  same_as "$dir/TEMPFILE.KDR" "$reference" && [ -z "$left" ]
  check "append-only directory that its user cannot read (left: '$left')" $? \
    "new content, no temporary file" 0 "$created"
}

# A real full medium, a small tmpfs with a page left free, for the rename
# ($1 = rename) or in place ($1 = in-place): the names file of 200 stations
# needs more.
full_medium() {
  local how=$1
  fresh "full-medium-$how"
  mount -t tmpfs -o size=128k,nr_inodes=64 kedra-test "$dir" 2>/dev/null ||
    skip_row "no tmpfs can be mounted here"
  {
    printf 'STATION LIST\r\n'
    for i in $(seq 1 200); do printf '%-7dST%-10d[    1A2B]  [    %08X]\r\n' "$i" "$i" $i; done
  } >"$dir/LIST"
  printf '%s' "$old_content" >"$dir/TEMPFILE.KDR"
  [ "$how" = in-place ] && ln "$dir/TEMPFILE.KDR" "$dir/OTHER"
  head -c 1M /dev/zero >"$dir/FILLER" 2>/dev/null
  truncate -s -4096 "$dir/FILLER"
  run_in_dir -- kedraf
  rm -f "$dir/FILLER"
  same_as "$dir/TEMPFILE.KDR" -old
  check "medium full (tmpfs), names file by $how" $? "old names file kept" 1 \
    "$(not_created "Disk full")"
}
row_full_medium_rename() { full_medium rename; }
row_full_medium_in_place() { full_medium in-place; }

row_bind_mount() {
  fresh bind-mount
  printf '%s' "$old_content" >"$work/bind-source"
  mount --bind "$work/bind-source" "$dir/TEMPFILE.KDR" 2>/dev/null || skip_row "no bind mount here"
  run_in_dir -- kedraf
  umount "$dir/TEMPFILE.KDR"
  same_as "$work/bind-source" "$reference"
  check "bind-mounted destination" $? "new content in the mounted file" 0 "$created"
}

# --- Devices and FIFOs --------------------------------------------------
row_fifo_no_reader() {
  fresh fifo-no-reader
  rm "$dir/TEMPFILE.KDR"
  mkfifo "$dir/TEMPFILE.KDR"
  run_in_dir timeout 20 -- kedraf
  [ -p "$dir/TEMPFILE.KDR" ]
  check "FIFO destination, no reader" $? "FIFO kept" 1 "$(not_created "Device timeout")"
}

# A reader that goes away before the names file is written to it.
row_fifo_reader_quits() {
  local log reader
  fresh fifo-reader-quits
  rm "$dir/TEMPFILE.KDR"
  mkfifo "$dir/TEMPFILE.KDR"
  sleep 30 <>"$dir/TEMPFILE.KDR" &
  reader=$!
  helpers+=($reader)
  log=$dir.strace
  held_log=$log
  start_held -P "$dir/TEMPFILE.KDR" -e trace=openat,write -e inject=write:delay_enter=60000000:when=1 \
    /dev/null -- env -i "${leak_check[@]}" TEMPFILE=LIST.X "$kedraf"
  if wait_for_log "$log" 1 "write("; then
    kill $reader
    wait $reader 2>/dev/null
  fi
  release_held '^write\('
  results_of_last_run
  [ $held_call = 0 ] && [ -p "$dir/TEMPFILE.KDR" ]
  check "FIFO destination, its reader quits before the write" $? "FIFO kept" 1 \
    "$(not_created "Device fault")"
}

# The FIFO that the look found is swapped for another while the open is
# held back: the one opened is not the one judged.
row_fifo_swapped() {
  local log holder opened first
  fresh fifo-swapped
  rm "$dir/TEMPFILE.KDR"
  mkfifo "$dir/TEMPFILE.KDR"
  # Which open is the FIFO's, from a run while it has a reader.
  sleep 30 <>"$dir/TEMPFILE.KDR" &
  first=$!
  helpers+=($first)
  opened=$(nth_openat '"TEMPFILE.KDR", O_WRONLY' 1 kedraf)
  kill $first
  log=$dir.strace
  held_log=$log
  start_held -e trace=openat -e "inject=openat:delay_enter=60000000:when=${opened:-1}" /dev/null -- \
    env -i "${leak_check[@]}" TEMPFILE=LIST.X "$kedraf"
  if wait_for_log "$log" "${opened:-1}" "openat("; then
    # The other FIFO has a reader from before it takes the name.
    mkfifo "$dir/NEW"
    sleep 30 <>"$dir/NEW" &
    holder=$!
    helpers+=($holder)
    wait_for_proc_link /proc/$holder/fd/0 "$dir/NEW"
    mv "$dir/NEW" "$dir/TEMPFILE.KDR"
  fi
  release_held '"TEMPFILE.KDR", O_WRONLY'
  results_of_last_run
  [ $held_call = 0 ] && [ -p "$dir/TEMPFILE.KDR" ]
  check "FIFO swapped for another during a delayed open" $? "FIFO kept" 1 \
    "$(not_created "Path/File access error")"
}

row_dev_stdin() {
  fresh dev-stdin
  run_in_dir -- kedra2 $'LIST\r\n/dev/stdin\r\n'
  same_as "$dir/TEMPFILE.KDR" -old
  check "destination /dev/stdin (a pipe open for reading)" $? "nothing written" 1 \
    "/DEV/STDIN file not created: Path/File access error"
}

row_dos_fd_not_open() {
  fresh dos-fd-9
  run_in_dir -- kedra2 $'LIST\r\nC:\\DEV\\FD\\9\r\n'
  same_as "$dir/TEMPFILE.KDR" -old
  check "destination C:\\DEV\\FD\\9, descriptor 9 not open" $? "nothing written" 1 \
    "C:\\DEV\\FD\\9 file not created: Bad file name or number"
}

row_stdout_full() {
  fresh stdout-full
  (cd "$dir" && printf 'LIST\r\nC:\\DEV\\STDOUT\r\n' | env -i "${leak_check[@]}" "$kedra2" >/dev/full 2>"$dir.out")
  status=$?
  closing=""
  same_as "$dir/TEMPFILE.KDR" -old
  check "destination C:\\DEV\\STDOUT, standard output on /dev/full" $? "nothing written" 1 ""
}

# --- Locks --------------------------------------------------------------
# held_lock KIND PYTHON_CODE: the destination locked by another process.
held_lock() {
  local kind=$1 code=$2 locker
  fresh "lock-$kind"
  python3 -c "import sys
f = open(sys.argv[1])
$code
print('held', flush=True)
import time
time.sleep(60)" "$dir/TEMPFILE.KDR" >"$dir.lock" &
  locker=$!
  helpers+=($locker)
  wait_for_log "$dir.lock" 1 held
  run_in_dir -- kedraf
  kill $locker 2>/dev/null
  same_as "$dir/TEMPFILE.KDR" -old
  check "destination under another process's $kind lock" $? "old names file kept" 1 \
    "$(not_created "Permission denied")"
}
row_lock_flock() { held_lock flock "import fcntl; fcntl.flock(f, fcntl.LOCK_SH)"; }
row_lock_fcntl() { held_lock fcntl "import fcntl; fcntl.lockf(f, fcntl.LOCK_SH, 10)"; }
row_lock_ofd() {
  held_lock OFD "import fcntl, struct; fcntl.fcntl(f, 37, struct.pack('hhqqi', fcntl.F_RDLCK, 0, 0, 0, 0) + bytes(4))"
}

# --- Error classes that tell the truth ----------------------------------
row_link_loop() {
  fresh link-loop
  rm "$dir/TEMPFILE.KDR"
  ln -s LOOP "$dir/TEMPFILE.KDR"
  ln -s TEMPFILE.KDR "$dir/LOOP"
  run_in_dir -- kedraf
  [ -L "$dir/TEMPFILE.KDR" ] && [ -L "$dir/LOOP" ]
  check "destination in a loop of links: ELOOP" $? "links as they were" 1 "$(not_created "Bad file name")"
}

row_busy_program() {
  local sleeper
  fresh busy-program
  rm "$dir/TEMPFILE.KDR"
  cp "$(command -v sleep)" "$dir/TEMPFILE.KDR"
  "$dir/TEMPFILE.KDR" 30 &
  sleeper=$!
  helpers+=($sleeper)
  wait_for_proc_link /proc/$sleeper/exe "$dir/TEMPFILE.KDR"
  run_in_dir -- kedraf
  kill $sleeper
  cmp -s "$dir/TEMPFILE.KDR" "$(command -v sleep)"
  check "destination is a running program: ETXTBSY" $? "program file unchanged" 1 \
    "$(not_created "Permission denied")"
}

row_busy_open() {
  local opened
  fresh busy-open
  opened=$(nth_openat '"TEMPFILE.KDR", O_WRONLY' 1 kedraf)
  run_in_dir "$strace" -qq -o "$dir.injected" -e trace=openat \
    -e "inject=openat:error=EBUSY:when=${opened:-1}" -- kedraf
  injected_as_meant "$dir.injected" '"TEMPFILE.KDR", O_WRONLY' && same_as "$dir/TEMPFILE.KDR" -old
  check "EBUSY when the destination is opened" $? "old names file kept" 1 "$(not_created "Permission denied")"
}

# --- Killed runs ---------------------------------------------------------
# Which write is the names file's (the one of its full size), and which open
# creates its anonymous new file: $names_write, $anonymous_open.
count_calls() {
  fresh count-calls
  (cd "$dir" && env -i "${leak_check[@]}" TEMPFILE=LIST.X "$strace" -qq -o "$dir.strace" -e trace=write,openat "$kedraf" \
    </dev/null >/dev/null)
  names_write=$(grep -F 'write(' "$dir.strace" | grep -n -F "= $(stat -c %s "$reference")" |
    head -1 | cut -d: -f1)
  anonymous_open=$(grep -F 'openat(' "$dir.strace" | grep -n -F O_TMPFILE | head -1 | cut -d: -f1)
}

# The run is killed with signal $1 as the names file's write starts: strace
# sends it then; the rest are further strace options.
kill_in_write() {
  local signal=$1 log size
  shift
  log=$dir.strace
  env -C "$dir" -i "${leak_check[@]}" TEMPFILE=LIST.X "$strace" -qq -o "$log" -e trace=write,openat "$@" \
    -e "inject=write:signal=$signal:when=$names_write" "$kedraf" </dev/null >"$dir.out" 2>&1
  status=$?
  # The write the signal came with, the last one, is the names file's whole
  # one: killed in it, or made whole while the signal was held.
  size=$(stat -c %s "$reference")
  in_names_write=1
  grep -F 'write(' "$log" | tail -n 1 | grep -q -E ", $size\) = (\?|$size)$" || in_names_write=0
}

row_killed() {
  count_calls
  fresh killed
  kill_in_write KILL
  results_of_last_run
  [ $in_names_write = 1 ] && same_as "$dir/TEMPFILE.KDR" -old
  check "SIGKILL during the write (anonymous new file)" $? "old names file kept, nothing left" 137 ""
}

# Where the host gives no anonymous file, a named one is used.
row_terminated() {
  local named
  count_calls
  fresh terminated
  kill_in_write TERM -e "inject=openat:error=EOPNOTSUPP:when=$anonymous_open"
  results_of_last_run
  named=$(grep -c -F '.kedra-' "$dir.strace")
  { same_as "$dir/TEMPFILE.KDR" -old || same_as "$dir/TEMPFILE.KDR" "$reference"; } &&
    [ "$named" -gt 0 ] && [ $in_names_write = 1 ] && injected_as_meant "$dir.strace" O_TMPFILE
  check "SIGTERM during the write (named temporary file)" $? "old or whole new file, nothing left" 143 ""
}

# shellcheck source=names_file_faults_host_calls.sh
source "$(dirname "${BASH_SOURCE[0]}")/names_file_faults_host_calls.sh"

fault_table_main "$@"
