# Rows of the names-file fault table for the host's calls themselves: a call
# refused after the in-place write began, a call interrupted, a status
# refused, a lease, a rename that happened but reports a failure, a random
# source that fails. Sourced by names_file_faults_test.sh.

# The ordinal, among its calls of the name $1, of the $2-th call whose
# traced line (strace -y: descriptors with their paths) matches $3, in a run
# of kedraf in $dir ($4 = kedraf) or kedra2 given LIST and TEMPFILE.KDR
# ($4 = kedra2). The old names file is put back after the run.
nth_call() {
  local call=$1 nth=$2 pattern=$3 program=$4
  traced_log "$dir.calls"
  if [ "$program" = kedraf ]; then
    (cd "$dir" && env -i "${leak_check[@]}" TEMPFILE=LIST.X "$strace" -qq -y -o "$dir.calls" \
      -e trace="$call" "$kedraf" </dev/null >/dev/null 2>&1)
  else
    (cd "$dir" && printf 'LIST\r\nTEMPFILE.KDR\r\n' | env -i "${leak_check[@]}" "$strace" -qq -y \
      -o "$dir.calls" -e trace="$call" "$kedra2" >/dev/null 2>&1)
  fi
  printf '%s' "$old_content" >"$dir/TEMPFILE.KDR"
  grep -E "^$call\(" "$dir.calls" | grep -n -E "$pattern" | sed -n "${nth}p" | cut -d: -f1
}

# The closing line's message for a refusal with the error $1.
message_of() {
  case $1 in
    EIO) echo "Device I/O error" ;;
    ENOSPC | EDQUOT | EFBIG) echo "Disk full" ;;
    EROFS | ETXTBSY | EBUSY) echo "Permission denied" ;;
    EPERM | EACCES) echo "Path/File access error" ;;
    ENOMEM) echo "Out of memory" ;;
  esac
}

# --- In place: a failure after the first byte changed puts the old back ---
cut=ftruncate,ftruncate64 # the call's names for 64-bit and 32-bit programs
# A hard-linked destination, its old content $1 bytes of 'o', written in
# place while the strace options after it refuse a call; both names must
# show the old content again.
in_place_refused() {
  local size=$1
  shift
  refused_runs=$((${refused_runs:-0} + 1))
  fresh "in-place-refused-$refused_runs"
  head -c "$size" /dev/zero | tr '\0' o >"$dir/TEMPFILE.KDR"
  cp "$dir/TEMPFILE.KDR" "$dir.before"
  ln "$dir/TEMPFILE.KDR" "$dir/OTHER"
  run_in_dir "$strace" -qq -o /dev/null "$@" -- kedraf
  cmp -s "$dir/TEMPFILE.KDR" "$dir.before" && cmp -s "$dir/OTHER" "$dir.before" &&
    ! grep -q -a "mixed content" "$dir.out"
}

# The cut refused, over an old file longer (3,150 bytes) and shorter (16)
# than the new content: the old content comes back, the class is the cut's.
row_in_place_cut_refused() {
  local error size
  for error in EIO EPERM EFBIG EROFS ETXTBSY; do
    for size in 3150 16; do
      in_place_refused $size -e trace=$cut -e "inject=$cut:error=$error:when=1"
      check "in place, old file of $size bytes, the cut refused: $error" $? \
        "old content on both names" 1 "$(not_created "$(message_of $error)")"
    done
  done
}

# The flush refused, and a write refused half way (after a first piece).
row_in_place_flush_refused() {
  local size
  for size in 3150 16; do
    in_place_refused $size -e trace=fdatasync -e inject=fdatasync:error=EIO:when=1
    check "in place, old file of $size bytes, the flush refused: EIO" $? \
      "old content on both names" 1 "$(not_created "Device I/O error")"
  done
}

# The cut refused every time: the old content cannot be put back whole,
# which standard error says; the run fails with the first failure's class.
row_in_place_not_put_back() {
  fresh in-place-not-put-back
  cat "$reference" "$reference" >"$dir/TEMPFILE.KDR"
  ln "$dir/TEMPFILE.KDR" "$dir/OTHER"
  run_in_dir "$strace" -qq -o /dev/null -e trace=$cut -e inject=$cut:error=EIO -- kedraf
  grep -q -a "TEMPFILE.KDR: .*may now hold mixed content" "$dir.out"
  check "in place, every cut refused: the old content not put back" $? \
    "standard error: may now hold mixed content" 1 "$(not_created "Device I/O error")"
}

# An old file of more than 16 MiB is not held in memory, so not written in
# place: nothing changes.
row_in_place_old_over_16_mib() {
  fresh in-place-over-16-mib
  truncate -s 17M "$dir/TEMPFILE.KDR"
  printf 'x' | dd of="$dir/TEMPFILE.KDR" bs=1 seek=$((17 * 1024 * 1024 - 1)) conv=notrunc 2>/dev/null
  ln "$dir/TEMPFILE.KDR" "$dir/OTHER"
  local before
  before=$(md5sum <"$dir/TEMPFILE.KDR")
  run_in_dir -- kedraf
  [ "$(md5sum <"$dir/TEMPFILE.KDR")" = "$before" ] && [ "$(stat -c %s "$dir/OTHER")" = 17825792 ]
  check "in place, hard-linked old file of 17 MiB" $? "old content on both names" 1 \
    "$(not_created "Path/File access error")"
}

# --- Interrupted calls are made again -------------------------------------
# Each call of the names $interrupted_calls that touches the work directory
# interrupted once, in turn (a run for each), on the path that the setup $1
# makes: the run must write the names file as if nothing happened. $2 is
# kedraf or kedra2 (given LIST and TEMPFILE.KDR); kedra2's destination is
# typed in small letters, so that its directory is read.
interrupted_calls="openat fallocate ftruncate ftruncate64 fdatasync getdents64 newfstatat fstatat64
  fstat statx linkat renameat renameat2 unlinkat fchmod flock getcwd"
interrupted_runs() {
  local setup=$1 program=$2 call n bad=() input ordinals
  fresh "interrupted-$setup-$program"
  input=$'LIST\r\ntempfile.kdr\r\n'
  for call in $interrupted_calls; do
    "$setup"
    if [ "$program" = kedraf ]; then
      (cd "$dir" && env -i "${leak_check[@]}" TEMPFILE=LIST.X "$strace" -qq -y -o "$dir.calls" \
        -e trace="$call" "$kedraf" </dev/null >/dev/null 2>&1)
    else
      (cd "$dir" && printf '%s' "$input" | env -i "${leak_check[@]}" "$strace" -qq -y \
        -o "$dir.calls" -e trace="$call" "$kedra2" >/dev/null 2>&1)
    fi
    ordinals=$(grep -E "^$call\(" "$dir.calls" | grep -n -F "$dir" | cut -d: -f1)
    for n in $ordinals; do
      "$setup"
      run_in_dir "$strace" -qq -o /dev/null -e trace="$call" -e "inject=$call:error=EINTR:when=$n" \
        -- "$program" "$input"
      if [ "$status" != 0 ] || ! same_as "$dir/TEMPFILE.KDR" "$reference" || [ -n "$(litter)" ]; then
        bad+=("$call#$n: $status $closing")
      fi
    done
  done
  status=0
  closing=${bad[*]:-"$created"}
  [ ${#bad[@]} -eq 0 ]
}
# The setups: an old names file replaced by rename, one written in place
# (hard-linked), none yet.
replaced_destination() {
  rm -f "$dir/TEMPFILE.KDR" "$dir/OTHER"
  printf '%s' "$old_content" >"$dir/TEMPFILE.KDR"
}
hard_linked_destination() {
  replaced_destination
  ln "$dir/TEMPFILE.KDR" "$dir/OTHER"
}
no_destination() { rm -f "$dir/TEMPFILE.KDR" "$dir/OTHER"; }
row_interrupted_replace() {
  interrupted_runs replaced_destination kedraf
  check "EINTR at each call in turn, replaced by rename (kedraf)" $? "new content" 0 "$created"
}
row_interrupted_in_place() {
  interrupted_runs hard_linked_destination kedraf
  check "EINTR at each call in turn, in place (kedraf)" $? "new content" 0 "$created"
}
row_interrupted_new_file() {
  interrupted_runs no_destination kedra2
  check "EINTR at each call in turn, a new destination, its directory read (kedra2)" $? \
    "new content" 0 "$created"
}

# --- The status of the opened listing -------------------------------------
# kedra2's load: the status of the listing it opened again after the open
# test (a status call on its descriptor, the second), refused with $1.
listing_status_refused() {
  local error=$1 call nth
  for call in newfstatat fstat statx; do
    fresh "listing-status-$error-$call"
    nth=$(nth_call $call 2 "^$call\\([0-9]+<$dir/LIST>, (\"\"|\\{)" kedra2)
    [ -n "$nth" ] && break
  done
  [ -n "$nth" ] || skip_row "no status call on the listing's descriptor found"
  run_in_dir "$strace" -qq -o /dev/null -e trace=$call -e "inject=$call:error=$error:when=$nth" \
    -- kedra2 $'LIST\r\nTEMPFILE.KDR\r\n'
  same_as "$dir/TEMPFILE.KDR" -old
  check "kedra2: the status of the listing its load opened refused: $error" $? \
    "old names file kept" 1 "$(not_created "$(message_of "$error")")"
}
row_listing_status_eio() { listing_status_refused EIO; }
row_listing_status_enomem() { listing_status_refused ENOMEM; }

# --- A lease is a lock ------------------------------------------------------
row_lease() {
  local locker
  fresh lease
  python3 -c "import fcntl, signal, sys, time
signal.signal(signal.SIGIO, signal.SIG_IGN)
f = open(sys.argv[1])
try:
    fcntl.fcntl(f, fcntl.F_SETLEASE, fcntl.F_RDLCK)
except OSError as e:
    print('no lease:', e, flush=True)
    sys.exit(0)
print('held', flush=True)
time.sleep(60)" "$dir/TEMPFILE.KDR" >"$dir.lock" &
  locker=$!
  helpers+=($locker)
  wait_for_log "$dir.lock" 1 "" || true
  wait_for_log "$dir.lock" 1 "held" || skip_row "no lease here: $(cat "$dir.lock")"
  run_in_dir -- kedraf
  kill $locker 2>/dev/null
  same_as "$dir/TEMPFILE.KDR" -old
  check "destination under another process's lease (EWOULDBLOCK at the open)" $? \
    "old names file kept" 1 "$(not_created "Permission denied")"
}

# --- A rename that happens but reports a failure ----------------------------
faults_after=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/names_file_faults_after.py
# The calls named ($2) happen, then report EIO ($1 is the setup); the run
# must see that the destination's name holds its new file.
reported_failure() {
  local setup=$1 calls=$2
  fresh "reported-failure-$setup-${calls//,/-}"
  [ "$(uname -m)" = x86_64 ] || skip_row "the helper that makes a call report a failure knows x86-64 only"
  "$setup"
  run_in_dir /usr/bin/python3 "$faults_after" "$calls" EIO -- kedraf
  same_as "$dir/TEMPFILE.KDR" "$reference"
}
row_rename_reports_eio() {
  [ -x /usr/bin/python3 ] || skip_row "needs the host's python3"
  reported_failure replaced_destination rename,renameat,renameat2
  check "the rename over the old file happens, then reports EIO" $? "new content" 0 "$created"
  reported_failure no_destination link,linkat
  check "the link of the new file under its name happens, then reports EIO" $? "new content" 0 \
    "$created"
}

# --- Temporary names where the kernel gives no random bytes ---------------
# getrandom refused, /dev/urandom empty (bound over by /dev/null in a mount
# namespace of the run's own): the name still differs from any constant,
# and another user's link under the name the old fallback always took
# fails nothing.
row_temporary_name_without_random() {
  local planted=.kedra-0000000000000000.tmp
  command -v unshare >/dev/null || skip_row "needs unshare"
  named_only
  fresh no-random 1777
  chmod 666 "$dir/TEMPFILE.KDR"
  as_user $user_a ln -s "$reference" "$dir/$planted"
  unshare -m true 2>/dev/null || skip_row "no mount namespace here"
  (cd "$dir" && env -i "${leak_check[@]}" TEMPFILE=LIST.X "$(command -v unshare)" -m \
    "$(command -v bash)" -c 'mount --bind /dev/null /dev/urandom && exec "$@"' - \
    "$strace" -qq -o "$dir.strace" -e trace=openat,getrandom -e inject=getrandom:error=ENOSYS \
    "${named_prefix[@]}" "$kedraf" </dev/null >"$dir.out" 2>&1)
  status=$?
  results_of_last_run
  [ -L "$dir/$planted" ] && [ "$(find "$dir" -maxdepth 1 -name '.kedra-*' | wc -l)" = 1 ] &&
    same_as "$dir/TEMPFILE.KDR" "$reference" && grep -q -F "/dev/urandom" "$dir.strace" &&
    grep -E '\.kedra-[0-9a-f]{16}\.tmp", O_WRONLY\|O_CREAT\|O_EXCL' "$dir.strace" | grep -q -v -F "$planted"
  local ok=$?
  rm -f "$dir/$planted"
  check "getrandom refused, /dev/urandom empty, $planted planted" $ok \
    "new content, the planted link untouched" 0 "$created"
}

# --- A file system that misbehaves on purpose -----------------------------
# Mounts the faulty FUSE file system over $dir with the faults $1, its files
# (those that fresh made) kept in $dir.backing.
faulty_fs_over_dir() {
  local faulty_fs=$bin_dir/kedra_faulty_fs
  [ -x "$faulty_fs" ] || skip_row "kedra_faulty_fs is not built here (no libfuse3, or a cross build)"
  [ -c /dev/fuse ] || skip_row "no /dev/fuse here"
  mv "$dir" "$dir.backing"
  mkdir -m 755 "$dir"
  "$faulty_fs" --faults="$1" "$dir.backing" "$dir" 2>"$dir.fuse" ||
    skip_row "the FUSE file system cannot be mounted here: $(head -1 "$dir.fuse")"
}
# A run of kedraf on the faulty file system with the faults $1 ($2 = in-place:
# the destination hard-linked, new: none yet).
on_faulty_fs() {
  local faults=$1 how=${2:-replace}
  fresh "fuse-${faults//,/-}-$how"
  case $how in
    in-place) ln "$dir/TEMPFILE.KDR" "$dir/OTHER" ;;
    new) rm "$dir/TEMPFILE.KDR" ;;
  esac
  faulty_fs_over_dir "$faults"
  run_in_dir -- kedraf
}

row_fuse_short_writes_and_reads() {
  on_faulty_fs short-write,short-read
  same_as "$dir/TEMPFILE.KDR" "$reference"
  check "FUSE: every read and write short, replaced by rename" $? "new content" 0 "$created"
  on_faulty_fs short-write,short-read in-place
  both_names_hold "$reference"
  check "FUSE: every read and write short, in place (hard-linked)" $? "new content on both names" 0 \
    "$created"
}

row_fuse_rename_reports_eio() {
  on_faulty_fs rename-eio
  same_as "$dir/TEMPFILE.KDR" "$reference"
  check "FUSE: the rename over the old file happens, then reports EIO" $? "new content" 0 "$created"
  on_faulty_fs rename-eio new
  same_as "$dir/TEMPFILE.KDR" "$reference"
  check "FUSE: the rename to a new name happens, then reports EIO" $? "new content" 0 "$created"
}

row_fuse_close_refused() {
  local error
  for error in eio enospc; do
    on_faulty_fs "close-$error"
    same_as "$dir/TEMPFILE.KDR" -old
    check "FUSE: the close of the new file refused (${error^^}), before its rename" $? \
      "old names file kept" 1 "$(not_created "$(message_of "${error^^}")")"
    on_faulty_fs "close-$error" in-place
    both_names_hold "$reference"
    check "FUSE: the close refused (${error^^}) after the in-place write's flush" $? \
      "new content on both names" 0 "$created"
  done
  on_faulty_fs close-eintr
  same_as "$dir/TEMPFILE.KDR" "$reference"
  check "FUSE: the close of the new file interrupted (EINTR)" $? "new content" 0 "$created"
}

row_fuse_no_fallocate() {
  on_faulty_fs no-fallocate,short-write in-place
  both_names_hold "$reference"
  check "FUSE: no fallocate, short writes, in place over an old file within its blocks" $? \
    "new content on both names" 0 "$created"
}

# No room can be reserved, and the old file tells no blocks: nothing is sure
# to fit, so nothing is written.
row_fuse_no_blocks() {
  on_faulty_fs no-fallocate,blocks-zero in-place
  same_as "$dir/TEMPFILE.KDR" -old && same_as "$dir/OTHER" -old
  check "FUSE: no fallocate, every file of 0 blocks, in place" $? "old content on both names" 1 \
    "$(not_created "Path/File access error")"
}

# The first request of each kind interrupted, from the file system's side.
row_fuse_interrupted_once() {
  local how
  for how in replace in-place new; do
    on_faulty_fs eintr-once $how
    same_as "$dir/TEMPFILE.KDR" "$reference"
    check "FUSE: the first request of each kind interrupted (EINTR), $how" $? "new content" 0 \
      "$created"
  done
}
