#!/usr/bin/env python3
"""The names-file sweep: every system call of a run that touches the files
fails once, in turn, and every ending signal comes at it, and each run is
judged by the names file's rule.

A normal run is recorded under strace for the path asked for; then, for each
call that touches the work directory (by its ordinal among the calls of its
name), a run fails it with each error number that fits the call
(`--inject=NAME:error=ERRNO:when=N`), and a run each delivers SIGTERM, SIGINT
and SIGHUP at it (`--inject=NAME:signal=SIG:when=N`). The rule:
  - exit 0: the destination holds the whole new content, its mode kept (a
    new one: 0666 less the umask), every other name of it too;
  - exit 1: the old content, or still no file;
  - death by the signal: the old content or still no file, or the whole new
    content where the signal was held until the file was whole;
  - always: nothing left beside it, no other file changed, no hang, a
    closing line of the class the error stands for;
  - EINTR: the call is made again, and the run succeeds.

The ordinal alone does not name a call: under the sanitizers the runtime's
own calls (the vptr check's probe pipes, a write and a close each) come and
go with where the run's objects were placed, so the Nth call of a name may be
another one than in the record. Each judged run is traced, and its Nth call
of the name must be the recorded one (the same descriptor, file and name
given); a run whose injection hit another call is not judged but made again,
and a case that never hits its call is counted as not applicable.

Usage: names_file_sweep.py BUILD_DIR PATH PROGRAM [--only NAME:WHAT:N]
  PATH: replace, in-place, new, replace-named, new-named (the last two with
  the anonymous temporary file refused); PROGRAM: kedraf or kedra2. --only
  runs one case, as each violation's line says. Exit status 0 when no run
  broke the rule, 1 otherwise, 77 (skipped) without strace.
"""
import collections
import concurrent.futures
import hashlib
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

PATHS = ("replace", "in-place", "new", "replace-named", "new-named")
SIGNALS = ("TERM", "INT", "HUP")
OLD_MODE = 0o640
UMASK = 0o022

# The error numbers that fit each call; a call not named here is failed
# with EIO and EINTR.
ERRORS = {
    "openat": "ENOENT EACCES EIO EMFILE ENOSPC EROFS ENOMEM EINTR",
    "open": "ENOENT EACCES EIO EMFILE ENOMEM EINTR",
    "read": "EIO EAGAIN EINTR",
    "pread64": "EIO EINTR",
    "write": "EIO ENOSPC EDQUOT EFBIG EINTR",
    "pwrite64": "EIO ENOSPC EDQUOT EFBIG EINTR",
    "newfstatat": "EIO ENOMEM EACCES EINTR",
    "fstat": "EIO ENOMEM EINTR",
    "fstat64": "EIO ENOMEM EINTR",
    "fstatat64": "EIO ENOMEM EACCES EINTR",
    "statx": "EIO ENOMEM EACCES ENOSYS EINTR",
    "getdents64": "EIO ENOMEM EINTR",
    "fallocate": "ENOSPC EIO EOPNOTSUPP EFBIG EINTR",
    "ftruncate": "EIO EPERM EFBIG EROFS ETXTBSY EINTR",
    "ftruncate64": "EIO EPERM EFBIG EROFS ETXTBSY EINTR",
    "fdatasync": "EIO ENOSPC EROFS EINTR",
    "close": "EIO ENOSPC EDQUOT EINTR",
    "linkat": "EIO ENOSPC EEXIST EACCES ENOENT EPERM EINTR",
    "renameat": "EIO ENOSPC EACCES EXDEV EBUSY EINTR",
    "renameat2": "EIO ENOSPC EACCES EXDEV EBUSY EINTR",
    "unlinkat": "EIO EACCES EINTR",
    "fchmod": "EPERM EIO EINTR",
    "fchown": "EPERM EIO EINTR",
    "fchown32": "EPERM EIO EINTR",
    "flock": "EAGAIN ENOLCK EINTR",
    "fcntl": "EACCES EINTR",
    "fcntl64": "EACCES EINTR",
    "flistxattr": "EOPNOTSUPP EIO ERANGE EINTR",
    "fgetxattr": "ENODATA EIO ERANGE EINTR",
    "fsetxattr": "EOPNOTSUPP EIO ENOSPC EINTR",
    "readlinkat": "EIO EINTR",
    "getrandom": "ENOSYS EAGAIN EINTR",
    "ioctl": "ENOTTY EIO EINTR",
    "lseek": "EIO ENXIO",
    "_llseek": "EIO ENXIO",
}
# The calls whose second argument is the name they act on.
NAMED_AT = {"openat", "newfstatat", "fstatat64", "statx", "linkat", "renameat",
            "renameat2", "unlinkat", "readlinkat", "fchmodat", "faccessat", "faccessat2"}
# The calls whose first argument is what they give back; the size asked for
# says what they are.
GIVE_FIRST = {"getcwd", "getrandom"}
# How often a run whose injection hit another call is made again.
ATTEMPTS = 4
# The closing line's messages that each error may give, by the guide; an
# error no row of it covers is 53 when reading, 67 when writing, and 76 on
# the way to the file.
UNLISTED = {"File not found", "Too many files", "Path not found"}
MESSAGES = {
    "ENOENT": {"File not found", "Path not found"},
    "EACCES": {"Path/File access error"},
    "EPERM": {"Path/File access error"},
    "EIO": {"Device I/O error"},
    "ENOSPC": {"Disk full"},
    "EDQUOT": {"Disk full"},
    "EFBIG": {"Disk full"},
    "EROFS": {"Permission denied"},
    "ETXTBSY": {"Permission denied"},
    "EBUSY": {"Permission denied"},
    "EMFILE": {"Too many files", "File not found"},
    "ENOMEM": {"Out of memory"},
    "EAGAIN": {"Device I/O error", "Permission denied"} | UNLISTED,  # EWOULDBLOCK too
}
# The open test of the front ends says this alone, whatever the error.
NOT_VALID = "Sorry, that name is not valid"


def listing_text():
    lines = ["STATION LIST"]
    for i in range(1, 21):
        lines.append("%-7dST%-10d[    1A2B]  [    %08X]" % (i, i, i * 7919))
    return ("\r\n".join(lines) + "\r\n").encode()


def arguments(text):
    """The top-level arguments of a traced call's argument text."""
    parts, depth, quoted, current = [], 0, False, ""
    for i, c in enumerate(text):
        if quoted:
            quoted = not (c == '"' and text[i - 1] != "\\")
        elif c == '"':
            quoted = True
        elif c in "{[(<":
            depth += 1
        elif c in "}])>":
            depth -= 1
        elif c == "," and depth == 0:
            parts.append(current.strip())
            current = ""
            continue
        current += c
    parts.append(current.strip())
    return parts


def call_identity(name, line, directory):
    """What a traced call is, the same in every run that makes it: its
    descriptor with the file behind it, and the name it acts on, with the
    run's directory, the temporary file's random name and the kernel's
    object numbers left out."""
    text = line.replace(directory, "DIR")
    text = re.sub(r"#\d+", "#N", re.sub(r":\[\d+\]", ":[N]", text))
    text = re.sub(r"\.kedra-[0-9a-f]+", ".kedra-X", text)
    args = arguments(re.split(r"\)\s+= ", text[len(name) + 1:])[0])
    if name in GIVE_FIRST:
        return (name,) + tuple(args[1:2])
    return (name,) + tuple(args[:2] if name in NAMED_AT else args[:1])


class Sweep:
    def __init__(self, build, path, program):
        self.bin = os.path.join(os.path.abspath(build), "bin")
        self.path, self.program = path, program
        self.strace = shutil.which("strace")
        self.root = tempfile.mkdtemp(prefix="kedra-sweep-")
        os.chmod(self.root, 0o755)
        self.listing = listing_text()
        self.old = b"old names file\r\n" * 200  # longer than the new content
        self.count = 0
        self.reference = self.make_reference()
        self.tmpfile_open = None  # the ordinal of the O_TMPFILE openat, refused
        self.prefix = []
        self.identity = {}  # (name, ordinal) -> what the recorded call is

    # --- One run ----------------------------------------------------------
    def setup(self, name):
        directory = os.path.join(self.root, name)
        os.mkdir(directory)
        with open(os.path.join(directory, "LIST"), "wb") as f:
            f.write(self.listing)
        os.chmod(os.path.join(directory, "LIST"), 0o644)
        with open(os.path.join(directory, "NOTES"), "wb") as f:
            f.write(b"a file beside it\n")
        if not self.path.startswith("new"):
            destination = os.path.join(directory, "TEMPFILE.KDR")
            with open(destination, "wb") as f:
                f.write(self.old)
            os.chmod(destination, OLD_MODE)
            if self.path == "in-place":
                os.link(destination, os.path.join(directory, "OTHER"))
        return directory

    def command(self, strace_options):
        program = os.path.join(self.bin, self.program)
        traced = [self.strace, "-qq"] + strace_options + [program] if strace_options else [program]
        env = {"ASAN_OPTIONS": "detect_leaks=0"}
        if self.program == "kedraf":
            env["TEMPFILE"] = "LIST.X"
        return traced, env

    def run(self, directory, strace_options, timeout=20):
        argv, env = self.command(strace_options)
        answers = b"LIST\r\ntempfile.kdr\r\n" if self.program == "kedra2" else b""
        try:
            done = subprocess.run(argv, cwd=directory, env=env, input=answers,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                  timeout=timeout)
        except subprocess.TimeoutExpired:
            return None, b""
        return done.returncode, done.stdout

    def make_reference(self):
        directory = os.path.join(self.root, "reference")
        os.mkdir(directory)
        with open(os.path.join(directory, "LIST"), "wb") as f:
            f.write(self.listing)
        status, _ = self.run(directory, [])
        with open(os.path.join(directory, "TEMPFILE.KDR"), "rb") as f:
            content = f.read()
        if status != 0 or not content:
            raise SystemExit("FAIL: no reference names file (exit %s)" % status)
        return content

    # --- The record -------------------------------------------------------
    def record(self):
        """The calls of a normal run that touch the work directory, as
        (name, ordinal) pairs, in the order the run makes them."""
        if self.path.endswith("-named"):
            plain = self.traced_calls(self.setup("record-plain"), [])
            opens = [line for name, _, line in plain if name == "openat"]
            tmpfile = [i + 1 for i, line in enumerate(opens) if "O_TMPFILE" in line]
            if not tmpfile:
                raise SystemExit("FAIL: the normal run made no anonymous file")
            self.tmpfile_open = tmpfile[0]
            self.prefix = ["-e", "inject=openat:error=EOPNOTSUPP:when=%d" % self.tmpfile_open]
        directory = self.setup("record")
        calls = self.traced_calls(directory, self.prefix)
        touching = []
        for name, ordinal, line in calls:
            if directory in line or name == "getrandom":
                # The named paths keep their one openat refusal: strace
                # injects into a call of one name in one way.
                if name == "openat" and self.prefix:
                    continue
                touching.append((name, ordinal))
                self.identity[(name, ordinal)] = call_identity(name, line, directory)
        return touching

    def traced_calls(self, directory, prefix):
        log = os.path.join(self.root, os.path.basename(directory) + ".log")
        status, _ = self.run(directory, ["-y", "-o", log, "-e", "trace=%file,%desc,getrandom"] + prefix)
        if status != 0:
            raise SystemExit("FAIL: the recorded run exited %s" % status)
        calls, seen = [], {}
        with open(log, errors="replace") as f:
            for line in f:
                match = re.match(r"([a-z_0-9]+)\(", line)
                if not match or match.group(1) in ("execve", "exit_group"):
                    continue
                name = match.group(1)
                seen[name] = seen.get(name, 0) + 1
                calls.append((name, seen[name], line))
        return calls

    # --- The cases and their judge -----------------------------------------
    def cases(self, touching):
        for name, ordinal in touching:
            for error in ERRORS.get(name, "EIO EINTR").split():
                yield name, error, ordinal
            for sig in SIGNALS:
                yield name, "SIG" + sig, ordinal

    def options(self, name, what, ordinal, log):
        how = ("signal=%s" % what[3:]) if what.startswith("SIG") else ("error=%s" % what)
        # strace injects only into calls it traces: the named paths' openat
        # refusal needs openat traced too.
        traced = name + (",openat" if self.prefix else "")
        return ["-y", "-o", log, "-e", "trace=%s" % traced,
                "-e", "inject=%s:%s:when=%d" % (name, how, ordinal)] + self.prefix

    def hit(self, name, ordinal, log, directory):
        """Whether the judged run's Nth call of the name, the one strace
        failed or signalled at, is the recorded one."""
        with open(log, errors="replace") as f:
            lines = [line for line in f if line.startswith(name + "(")]
        if len(lines) < ordinal:
            return False
        return call_identity(name, lines[ordinal - 1], directory) == self.identity.get((name, ordinal))

    def snapshot(self, directory):
        files = {}
        for entry in sorted(os.listdir(directory)):
            full = os.path.join(directory, entry)
            info = os.lstat(full)
            with open(full, "rb") as f:
                digest = hashlib.sha1(f.read()).hexdigest()
            files[entry] = (digest, info.st_mode & 0o7777)
        return files

    def judge(self, case):
        """The case's label, its faults, and whether the injection hit the
        recorded call at all (a run that missed it is not judged)."""
        name, what, ordinal = case
        label = "%s-%s-%d" % (name, what, ordinal)
        for attempt in range(1, ATTEMPTS + 1):
            directory = self.setup("%s.%d" % (label, attempt))
            log = directory + ".log"
            before = self.snapshot(directory)
            status, output = self.run(directory, self.options(name, what, ordinal, log))
            if status is None:
                return label, ["hung (timed out)"], True
            if self.hit(name, ordinal, log, directory):
                faults = self.faults(what, status, output, before, self.snapshot(directory))
                if faults:
                    faults.append("its output ended: %r" % output[-400:])
                return label, faults, True
        return label, [], False

    def faults(self, what, status, output, before, after):
        faults = []
        text = output.replace(b"\r", b"").decode("latin-1")
        closing = re.findall(r"\S+ file (?:not )?created.*|" + NOT_VALID, text)
        closing = closing[-1].rstrip() if closing else ""
        new = (hashlib.sha1(self.reference).hexdigest(),
               OLD_MODE if not self.path.startswith("new") else 0o666 & ~UMASK)
        old = before.get("TEMPFILE.KDR")
        names = ["TEMPFILE.KDR"] + (["OTHER"] if self.path == "in-place" else [])
        left = [e for e in after if e.startswith(".kedra-")]
        if left:
            faults.append("left beside it: " + " ".join(left))
        for entry in set(before) | set(after):
            if entry not in names and not entry.startswith(".kedra-") and before.get(entry) != after.get(entry):
                faults.append("another file changed: " + entry)
        destination = [after.get(n) for n in names]
        whole_new = all(d == new for d in destination)
        unchanged = all(after.get(n) == old for n in names)
        killed = status < 0 and what.startswith("SIG") and -status == getattr(signal, what)
        if status == 0:
            if not whole_new:
                faults.append("exit 0 without the whole new content, its mode kept")
            if closing and not closing.endswith("file created."):
                faults.append("exit 0, closing line '%s'" % closing)
        elif status == 1:
            if not unchanged:
                faults.append("exit 1 but the destination changed")
            faults += self.class_faults(what, closing)
        elif killed:
            if not unchanged and not whole_new:
                faults.append("killed by %s, neither old nor whole new content" % what)
        else:
            faults.append("exit status %d" % status)
        if what == "EINTR" and status != 0:
            faults.append("EINTR did not end in success")
        return faults

    def class_faults(self, what, closing):
        if what.startswith("SIG") or closing == NOT_VALID:
            return []
        if not closing:
            return ["exit 1 without a closing line"]
        message = closing.split(": ", 1)[1] if ": " in closing else ""
        wanted = MESSAGES.get(what)
        if wanted is None or message in wanted:
            return []
        return ["closing line '%s', not by the guide for %s (%s)" % (closing, what, " or ".join(sorted(wanted)))]

    def reproduce(self, case):
        name, what, ordinal = case
        return "python3 %s %s %s %s --only %s:%s:%d" % (
            os.path.abspath(__file__), os.path.dirname(self.bin), self.path, self.program,
            name, what, ordinal)


def main(argv):
    if len(argv) < 4 or argv[2] not in PATHS or argv[3] not in ("kedraf", "kedra2"):
        print(__doc__)
        return 2
    os.umask(UMASK)
    sweep = Sweep(argv[1], argv[2], argv[3])
    if not sweep.strace:
        print("SKIP: needs strace")
        return 77
    try:
        touching = sweep.record()
        cases = list(sweep.cases(touching))
        if len(argv) > 5 and argv[4] == "--only":
            name, what, ordinal = argv[5].rsplit(":", 2)
            cases = [(name, what, int(ordinal))]
        workers = min(8, os.cpu_count() or 1)
        violations, missed = 0, []
        with concurrent.futures.ThreadPoolExecutor(workers) as pool:
            for case, (label, faults, hit) in zip(cases, pool.map(sweep.judge, cases)):
                if not hit:
                    missed.append(label)
                for fault in faults:
                    violations += 1
                    print("VIOLATION %s: %s\n    %s" % (label, fault, sweep.reproduce(case)))
        if missed:
            print("not applicable, the injection never hit the recorded call: " + " ".join(missed))
        print("%s, %s: %d runs over %d calls, %d not applicable, %d violations" % (
            argv[2], argv[3], len(cases), len(touching), len(missed), violations))
        return 1 if violations else 0
    finally:
        shutil.rmtree(sweep.root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
