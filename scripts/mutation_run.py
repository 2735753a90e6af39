#!/usr/bin/env python3
"""A run of hand-made mutants: each one replaces one exact text of a source
file (a text that must occur there once), builds what the file's tests
need, runs those tests, and puts the file back. A mutant is killed when the
build or a test fails; an equivalent one changes no behaviour that any
program or test could see, and is counted apart. Prints a line a mutant and
a table a file.

  scripts/mutation_run.py SOURCE_DIR BUILD_DIR [FILE...]

SOURCE_DIR is a copy of the tree, not a working checkout: its files are
changed while a mutant runs. BUILD_DIR is a build of it (any configuration
with the tests; without link-time optimisation it goes faster). FILE...
limits the run to those files' mutants; MUTANTS="3 17" in the environment
to those numbers.

The mutants of host/windows/ run in a Windows build of the copy (one made
with cmake/mingw-w64-x86_64.cmake), their tests under Wine, in a Wine
prefix that the run makes in a temporary folder and removes at its end; a
run takes the mutants of one kind of build only:

  scripts/mutation_run.py SOURCE_DIR WINDOWS_BUILD_DIR host/windows/FILE...
"""
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

# The tests of each group: gtest filters of host_tests, and rows of the
# names-file fault table (which needs the superuser and strace).
WALK_ROWS = ("planted_destination own_link planted_directory planted_directory_any_case "
             "planted_link_inside_target link_of_directory_owner link_not_sticky link_chain_40 "
             "link_chain_41 sticky_other_owner stream_stdout stream_proc_self_fd1 "
             "other_process_stream unsearchable_directory closed_directory new_file_in_root_directory")
GROUPS = {
    "walk": ("PathWalk*:PathWalkTree*:OutputFile*:FindHostFile*:RealFileSystemTest*:DosPath*",
             WALK_ROWS),
    "keys": ("KeyDecoder*", ""),
    "attributes": ("OutputFile*", "acl_and_attributes_kept append_only_directory root_group_writable "
                                  "other_owner hard_link"),
    "streams": ("", "stream_stdout"),
    "new_file": ("OutputFile*", "named_temporary_0600 close_fails rename_exdev killed terminated "
                                "planted_temporary_names full_medium_rename"),
}

# The groups of the Windows build: gtest filters of its host_tests, run
# under Wine.
WINDOWS_GROUPS = {
    "windows_files": "WindowsNamesFile*:WindowsListing*:WindowsInPlaceWrite*",
}

# What a Linux mutant's run builds; a Windows one builds host_tests alone.
LINUX_TARGETS = ["host_tests", "kedraf", "kedra2"]

# Files that a mutant's run may make outside the tests' own folders.
PLANTED = ["/dev/STDOUT", "/dev/STDERR"]


# The mutants of one file, each (text, replacement, equivalent: why, or "").
def mutants_of(file, group, *changes):
    return [(file, group, *change) for change in changes]


# (file, group, text, replacement, equivalent: why, or "")
MUTANTS = [
    # The link rule and the walk.
    *mutants_of("host/posix/path_walk.h", "walk",
        ("constexpr mode_t kShared = S_ISVTX | S_IWOTH;",
         "constexpr mode_t kShared = S_ISVTX;", ""),
        ("if ((directory.st_mode & kShared) != kShared) return",
         "if ((directory.st_mode & kShared) == 0) return", ""),
        ("if (link_status.st_uid == places_.runner() ||",
         "if (false ||", ""),
        ("|| link_status.st_uid == directory.st_uid) {", "|| false) {", ""),
        ("if (++links_ > kMaxLinks)", "if (++links_ >= kMaxLinks)", ""),
        ("      return ErrorClass::BadFileName;\n    }\n    if (target.front()",
         "    }\n    if (target.front()", ""),
        ("if (target.front() == '/') {", "if (false) {", ""),
        ("if (slash == start) continue;", "",
         "an empty part of a target is entered as nothing: resolve() of an empty name stays"),
        ("if (failed != ENOENT) return error_class_of(failed, use_);",
         "if (failed != ENOENT) return error_class_of(failed, FileUse::Searching);", ""),
        ("if (S_ISLNK(info.st_mode)) return std::nullopt;", "", ""),
        ("if (!want_directory && failed == ENOENT) {",
         "if (failed == ENOENT) {", ""),
        (
         "return error_class_of(failed, want_directory ? FileUse::Searching : use_);",
         "return error_class_of(failed, use_);", ""),
        ("      note_host_error(ENOTDIR);\n      return ErrorClass::PathNotFound;\n    }\n    directory_",
         "    }\n    directory_", ""),
        ("path_ = slash == 0 || slash == std::string::npos",
         "path_ = false || slash == std::string::npos", ""),
        ("if (path.back() != '/') path.push_back('/');", "", ""),
        ('end_at(end, ".", path_, info);',
         'end_at(end, ".", path_, std::nullopt);', ""),
        ("end->exists = status.has_value() || stream >= 0;",
         "end->exists = status.has_value();",
         "an own stream is opened before `exists` is looked at, and a listing needs a status, "
         "which a stream's end has not"),
        ("    path_ = host_path;\n", "", ""),
        (
         "return stream_named(path, places_.process(), places_.thread());",
         "return stream_named(path, places_.process(), places_.process());", ""),
        ("if (!part.empty()) {", "if (true) {",
         "entering an empty part stays where the walk is"),
    ),
    # The process's own streams by name.
    *mutants_of("host/posix/path_walk.cc", "walk",
        ("digits.size() > 9", "digits.size() > 10", ""),
        ("if (c < '0' || c > '9') return -1;", "if (c < '0') return -1;",
         ""),
        ("if (digits.empty() ||", "if (false ||",
         "the walk never asks for a name that ends in the folder itself"),
        (', "/proc/thread-self/fd/"}', "}",
         "/proc/thread-self is a link that the walk follows to /proc/PID/task/TID"),
        ('if (!path.starts_with("/proc/")) return -1;', "",
         "no other path begins with /proc/PID/"),
        ('"/task/" + std::to_string(thread)',
         '"/task/" + std::to_string(process)', ""),
        ("number = number * 10 + (c - '0');", "number = number * 10;", ""),
    ),
    # The walk's host calls.
    *mutants_of("host/posix/posix_places.cc", "walk",
        ('::open("/", O_PATH', '::open(".", O_PATH', ""),
        ('return ::open(".", O_PATH',
         'return ::open("/", O_PATH', ""),
        ("O_PATH | O_NOFOLLOW | O_CLOEXEC", "O_PATH | O_CLOEXEC", ""),
        ("name.c_str(), info, AT_SYMLINK_NOFOLLOW);", "name.c_str(), info, 0);", ""),
        ('"..", O_PATH', '".", O_PATH', ""),
        (
         "if (static_cast<std::size_t>(length) == target->size()) return ENAMETOOLONG;", "",
         "a link's target is at most PATH_MAX - 1 bytes"),
        ("return ::geteuid();", "return ::getuid();", ""),
        ("return ::gettid();", "return ::getpid();",
         "the program has one thread, whose id is the process's"),
        ("if (fd < 0) return errno;", "if (fd < 0) return ENOENT;", ""),
    ),
    # Parts matched ignoring case.
    *mutants_of("host/posix/host_search.cc", "walk",
        ("if (a.size() != b.size()) return false;", "", ""),
        ("if (entry->empty() || name < *entry)",
         "if (entry->empty() || name > *entry)", ""),
        ("ErrorClass started = path.host_start == working_directory",
         "ErrorClass started = false", ""),
        ("      note_host_error(ENOENT);\n      return ErrorClass::PathNotFound;\n", "", ""),
        ("walk.finish(entry.empty() ? part : entry, file)",
         "walk.finish(part, file)", ""),
        ("if (!equal_ignoring_case(name, part)) continue;",
         "if (name != part) continue;", ""),
    ),
    # The attributes kept, and the append-only directory.
    *mutants_of("host/posix/file_attributes.cc", "attributes",
        ('name.starts_with("security.");', "false;", ""),
        ('return name == "system.posix_acl_access" ||',
         "return false ||", ""),
        ('name.starts_with("user.") ||', "false ||", ""),
        ("return errno == ENOTSUP;", "return false;", ""),
        ("return errno == ENOTSUP;", "return true;", ""),
        ("    if (size == 0) return true;\n", "",
         "a list of no names reads as none"),
        (
         "    if (errno != ERANGE) return false;  // ERANGE: one was added meanwhile\n",
         "    return false;\n", ""),
        ("if (size < 0) return errno == ENODATA;",
         "if (size < 0) return true;", ""),
        (
         "return ::fsetxattr(to, name, value.data(), value.size(), 0); }) == 0;",
         "::fsetxattr(to, name, value.data(), value.size(), 0); return 0; }) == 0;", ""),
        (
         "if (is_access_attribute(view) && !copy_attribute(from, to, name)) return false;",
         "if (is_access_attribute(view)) copy_attribute(from, to, name);", ""),
        (
         "return (status.stx_attributes & STATX_ATTR_APPEND) != 0;", "return false;", ""),
        ("== 0 &&\n      (flags & FS_APPEND_FL) != 0;",
         "== 0 &&\n      false;", ""),
        ("(status.stx_attributes_mask & STATX_ATTR_APPEND) != 0",
         "true", "ext4 and tmpfs tell the attribute's mask; no file system here leaves it out"),
    ),
    # Closed standard streams.
    *mutants_of("host/posix/standard_streams.cc", "streams",
        ("if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;",
         "continue;", ""),
        ("fd == STDIN_FILENO ? O_RDONLY : O_WRONLY", "O_RDONLY", ""),
        ("fd <= STDERR_FILENO", "fd < STDERR_FILENO", ""),
        ("if (opened >= 0 && opened != fd) {", "if (false) {",
         "the descriptors below `fd` are open by then, so the open takes `fd` itself"),
    ),
    # The new file.
    *mutants_of("host/posix/new_file.cc", "new_file",
        (" || error == EXDEV);", ");", ""),
        ("if (errno == ENOENT) unnamable_ = true;", "", ""),
        ("        uninterrupted([&] { return ::unlinkat(directory_, name.c_str(), 0); });\n", "", ""),
        (
         "    return 0;\n  }\n  if (errno != ENOENT) return errno;",
         "    return 0;\n  }", ""),
    ),
    # The grammar of the keys.
    *mutants_of("host/key_grammar.cc", "keys",
        ("field = std::min(field.value_or(0) * 10 + (byte - '0'), kLargestNumber);",
         "field = field.value_or(0) * 10 + (byte - '0');", ""),
        ("constexpr int kLargestNumber = 100'000;",
         "constexpr int kLargestNumber = 1'000;", ""),
        ("numbers.push_back(field.value_or(1));",
         "numbers.push_back(field.value_or(0));", ""),
        ("fields->size() > 2) return KeyKind::Function;",
         "fields->size() > 3) return KeyKind::Function;", ""),
        ("fields->size() != 2 ||", "fields->size() < 2 ||", ""),
        ("!(*fields)[0] || ", "", ""),
        ("at < longest && ", "", ""),
        ("if (modifier == kNoModifier || modifier == kShift) return kind;",
         "if (modifier == kNoModifier) return kind;", ""),
        ("      return KeyKind::DeleteToEnd;\n", "      return KeyKind::Function;\n",
         ""),
        ("final_byte <= 'd' && numbers.empty()",
         "final_byte <= 'c' && numbers.empty()", ""),
        ("if (numbers.size() == 2 && numbers[0] != 1) return KeyKind::Function;",
         "", ""),
        ("      if (numbers.size() == 2) return KeyKind::Function;\n", "", ""),
        ("is_final(bytes[3]) ? 4 : 3", "4", ""),
        ("return byte >= 0x30 && byte <= 0x3F;", "return byte >= 0x30 && byte < 0x3F;",
         ""),
        ("return byte >= 0x20 && byte <= 0x2F;", "return byte > 0x20 && byte <= 0x2F;",
         ""),
        ("return byte >= 0x40 && byte <= 0x7E;", "return byte >= 0x40 && byte < 0x7E;",
         ""),
        ("if (lead >= 0xC2 && lead <= 0xDF) {", "if (lead >= 0xC0 && lead <= 0xDF) {",
         ""),
        ("lead <= 0xF4) {", "lead <= 0xF5) {", ""),
        ("code_point >= smallest ? byte_for_glyph(code_point)",
         "true ? byte_for_glyph(code_point)", ""),
        ("} else if (second >= 0x80 && input == KeyDecoder::Input::Utf8Terminal) {",
         "} else if (false) {", ""),
        ("return {true, key, is_final(bytes[at]) ? at + 1 : at};",
         "return {true, key, at + 1};", ""),
        ("(is_parameter(bytes[at]) || is_intermediate(bytes[at]))",
         "is_parameter(bytes[at])", ""),
        (
         "  if (first >= 0x80 && input == KeyDecoder::Input::Utf8Terminal) return match_utf8(bytes);\n", "", ""),
    ),
    # The bytes pending.
    *mutants_of("host/key_decoder.cc", "keys",
        ("if (at <= kKeptBytes) return;", "if (at < kKeptBytes) return;", ""),
        ("  overlong_ = false;\n  keep_front_short();\n  return key;",
         "  keep_front_short();\n  return key;", ""),
        ("    if (at == 0 && overlong_) continue;\n", "", ""),
        ("now - last_byte_ >= match.wait", "now - last_byte_ > match.wait", ""),
        ("return last_byte_ + match.wait;", "return last_byte_;", ""),
        ("std::replace(typed.begin(), typed.end(), '\\n', '\\r');", "", ""),
        ("if (terminal && byte == 127)", "if (byte == 127)", ""),
        ("== kEsc ? 2 : 1;", "== kEsc ? 1 : 1;", ""),
        ("pending_.size() <= kKeptBytes ||", "pending_.size() < kKeptBytes ||",
         "a sequence of exactly the bytes kept has its body end within them"),
    ),
    # The Windows names file: the temporary file and the replacement.
    *mutants_of("host/windows/replacing_output_file.cc", "windows_files",
        (
         "if (rand_s(&number) != 0) number = GetTickCount() ^ (GetCurrentProcessId() << 12);",
         "number = GetCurrentProcessId() * 131u;", ""),
        (
         "if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return error;\n  }\n  return ERROR_TOO_MANY_OPEN_FILES;\n}\n\n// Whether",
         "if (error != ERROR_FILE_EXISTS) return error;\n  }\n  return ERROR_TOO_MANY_OPEN_FILES;\n}\n\n// Whether",
         ""),
        ("if (MoveFileExW(aside.c_str(), path.c_str(), 0)) return ERROR_SUCCESS;",
         "return ERROR_SUCCESS;", ""),
        ("if (error == ERROR_ACCESS_DENIED) {", "if (false) {", ""),
        ("      *refused = true;\n", "", ""),
        ("if (!made_by_run_) return write_in_place(", "if (false) return write_in_place(",
         ""),
        ("    SetEndOfFile(destination_.get());\n", "", ""),
        ("    DeleteFileW(path_.c_str());\n", "",
         "a file is made by the run only where the folder refused this very removal"),
        ("if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {",
         "if (false) {", ""),
        ("  CloseHandle(made);\n  DeleteFileW(path.c_str());\n",
         "  CloseHandle(made);\n", ""),
        ("      DeleteFileW(temp_path_.c_str());\n      return opening_failure(move_error);",
         "      return opening_failure(move_error);", ""),
        ("return opening_failure(move_error);", "return ErrorClass::None;", ""),
        ("const bool in_place = !takes_kept_attributes();",
         "const bool in_place = true;", ""),
        ("const bool in_place = !takes_kept_attributes();",
         "const bool in_place = false;", ""),
        ("in_place ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ",
         "GENERIC_READ | GENERIC_WRITE", ""),
        (
         "    if (ErrorClass fault = lock_whole_file(held.get()); fault != ErrorClass::None) {\n      drop();\n      return fault;\n    }\n",
         "", ""),
        ("existing_.identity = identity_of(held.get());", "", ""),
        ("      drop_backup(backup_path, reservation);\n", "", ""),
        ("REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)", "0, nullptr, nullptr)",
         ""),
        ("      MoveFileExW(backup_path.c_str(), path().c_str(), MOVEFILE_REPLACE_EXISTING);\n",
         "", ""),
        ("      case ERROR_UNABLE_TO_REMOVE_REPLACED:\n        return why_not_removable();",
         "      case ERROR_UNABLE_TO_REMOVE_REPLACED:\n        return ErrorClass::PathFileAccessError;", ""),
        ("error == ERROR_SHARING_VIOLATION ? ErrorClass::PermissionDenied",
         "error != ERROR_SHARING_VIOLATION ? ErrorClass::PermissionDenied", ""),
        ("if (error == ERROR_ACCESS_DENIED && existing.exists) {", "if (false) {", ""),
        ("if (existing.links > 1)", "if (existing.links > 2)", ""),
        ("  if (refused) return open_in_place(existing.path, false, file);\n", "", ""),
        ("basic.FileAttributes = wanted == 0 ? FILE_ATTRIBUTE_NORMAL : wanted;",
         "basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;", ""),
        ("return (basic.FileAttributes & kKeptAttributes) == wanted;", "return true;", ""),
        ("constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |",
         "constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_SYSTEM |", ""),
        ("    if (!open_) return ErrorClass::BadFileNameOrNumber;\n    const ErrorClass outcome",
         "    const ErrorClass outcome", ""),
        ("void close_at_end() override { discard(); }", "void close_at_end() override {}",
         ""),
        ("    if (!open_) return;\n    drop();", "    drop();",
         "drop() of a names file already put in place or dropped finds nothing to release"),
    ),
    # Writing over the destination itself.
    *mutants_of("host/windows/in_place_write.cc", "windows_files",
        ("if (size <= allocated) return ErrorClass::None;",
         "if (size < allocated) return ErrorClass::None;", ""),
        ("  if (allocated < length) return ErrorClass::PathFileAccessError;\n", "", ""),
        ("return cannot_reserve(error) ? ErrorClass::PathFileAccessError",
         "return true ? ErrorClass::PathFileAccessError", ""),
        (" || error == ERROR_INVALID_PARAMETER;", ";", ""),
        ("return now_allocated >= size ? ErrorClass::None",
         "return now_allocated > size ? ErrorClass::None", ""),
        (
         "  if (error == ERROR_SUCCESS) error = file.set_length(static_cast<LONGLONG>(content.size()));\n", "", ""),
        ("  if (error == ERROR_SUCCESS) error = file.flush();\n", "", ""),
        ("if (length > kLargestOverwrittenFile)", "if (length >= kLargestOverwrittenFile)",
         ""),
        ("if (write_cut_and_flush(file, old) != ERROR_SUCCESS) {",
         "if (false) {", ""),
        ("  return transfer_failure(first);\n", "  return ErrorClass::None;\n", ""),
        ("  if (first == ERROR_SUCCESS) return ErrorClass::None;\n", "", ""),
        ("*allocated = info.AllocationSize.QuadPart;", "*allocated = info.EndOfFile.QuadPart;",
         ""),
        ("      if (got == 0) return ERROR_HANDLE_EOF;\n", "",
         "the file is locked whole and read up to the length it has just told"),
        ("    if (DWORD error = seek_to_start(); error != ERROR_SUCCESS) return error;\n    return write_all",
         "    return write_all", ""),
    ),
]


def run(command, cwd):
    return subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          timeout=900).returncode


def killed_on_windows(source, build, group):
    if run(["cmake", "--build", build, "-j", "4", "--target", "host_tests"], source) != 0:
        return "build"
    tests = [str(source / "scripts/wine-run.sh"), f"{build}/bin/host_tests.exe",
             f"--gtest_filter={WINDOWS_GROUPS[group]}"]
    if run(tests, source) != 0:
        return "host_tests.exe"
    return ""


def killed(source, build, group):
    if group in WINDOWS_GROUPS:
        return killed_on_windows(source, build, group)
    if run(["cmake", "--build", build, "-j", "4", "--target"] + LINUX_TARGETS, source) != 0:
        return "build"
    gtests, rows = GROUPS[group]
    if gtests and run([f"{build}/bin/host_tests", f"--gtest_filter={gtests}"], source) != 0:
        return "host_tests"
    if rows and run(["bash", "tests/apps/names_file_faults_test.sh", build] + rows.split(), source) != 0:
        return "fault table"
    return ""


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    source, build = Path(sys.argv[1]).resolve(), str(Path(sys.argv[2]).resolve())
    only = set(sys.argv[3:])
    numbers = set(os.environ.get("MUTANTS", "").split())
    chosen = [(number, mutant) for number, mutant in enumerate(MUTANTS, 1)
              if (not only or mutant[0] in only) and (not numbers or str(number) in numbers)]
    kinds = {mutant[1] in WINDOWS_GROUPS for _, mutant in chosen}
    if len(kinds) > 1:
        print("the mutants chosen need a Linux and a Windows build: choose the files of one")
        return 2
    windows = kinds == {True}
    if windows and not Path(build, "CMakeCache.txt").read_text().count("mingw-w64"):
        print(f"{build} is no Windows build (cmake/mingw-w64-x86_64.cmake)")
        return 2
    if not windows:
        return run_mutants(source, build, chosen, PLANTED)
    # A Wine prefix of the run's own, with one Wine server, both gone at its
    # end: the tests' folders are made inside it, and no mutant reaches a
    # prefix that anyone else's tests use.
    prefix = tempfile.mkdtemp(prefix="kedra-mutants-wine.")
    os.environ["WINEPREFIX"] = prefix
    os.environ["KEDRA_WINE_SERVER_LOG"] = f"{prefix}/server.log"
    wine_run = str(source / "scripts/wine-run.sh")
    try:
        run([wine_run, "--start-server"], source)
        return run_mutants(source, build, chosen, PLANTED)
    finally:
        run([wine_run, "--stop-server"], source)
        shutil.rmtree(prefix, ignore_errors=True)


def run_mutants(source, build, chosen, planted_names):
    tally = {}
    for number, (file, group, text, replacement, equivalent) in chosen:
        path = source / file
        original = path.read_text()
        if original.count(text) != 1:
            print(f"M{number} {file}: the text occurs {original.count(text)} times: {text!r}")
            return 1
        counts = tally.setdefault(file, [0, 0, 0])
        counts[0] += 1
        if equivalent:
            counts[1] += 1
            print(f"M{number} {file}: equivalent ({equivalent})", flush=True)
            continue
        planted = [name for name in planted_names if not Path(name).exists()]
        path.write_text(original.replace(text, replacement))
        try:
            by = killed(source, build, group)
        finally:
            path.write_text(original)
            # A mutant of the standard streams can write a names file under
            # the name of one in /dev, which would mislead the next run.
            for name in planted:
                Path(name).unlink(missing_ok=True)
        counts[2] += bool(by)
        verdict = f"killed by {by}" if by else "ALIVE"
        print(f"M{number} {file}: {verdict}: {text.strip()!r} -> {replacement.strip()!r}", flush=True)
    # The build is left as the unchanged sources make it.
    targets = ["host_tests"] if Path(build, "bin/host_tests.exe").exists() else LINUX_TARGETS
    run(["cmake", "--build", build, "-j", "4", "--target"] + targets, source)
    print("\n| file | mutants | equivalent | killed | killed of the non-equivalent |")
    print("|---|---|---|---|---|")
    def row(name, mutants, equivalent, dead):
        # A choice of equivalent mutants only has no share to give.
        pool = mutants - equivalent
        share = f"{100 * dead / pool:.0f} %" if pool else "-"
        print(f"| {name} | {mutants} | {equivalent} | {dead} | {share} |")

    total = [0, 0, 0]
    for file, counts in tally.items():
        total = [a + b for a, b in zip(total, counts)]
        row(file, *counts)
    row("all", *total)
    return 0


if __name__ == "__main__":
    sys.exit(main())
