// The Windows file layer against real files (under Wine, files of the Wine
// prefix): DOS names on real drives, each drive's current directory, the
// listing as a disk file only, the names file whole or not at all, and the
// host's refusals as failure classes.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/file_report.h"
#include "host/file_system.h"
#include "host/open_files.h"
#include "host/windows/host_path.h"
#include "support/error_number.h"
#include "support/temp_dir.h"

namespace kedra::host {
namespace {

using kedra::testing::TempDir;

// The process's current directory for as long as it lives.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const std::string& path) {
    char buffer[MAX_PATH];
    GetCurrentDirectoryA(sizeof buffer, buffer);
    previous_ = buffer;
    EXPECT_TRUE(SetCurrentDirectoryA(path.c_str())) << path;
    GetCurrentDirectoryA(sizeof buffer, buffer);
    now_ = buffer;
  }
  ~CurrentDirectory() { SetCurrentDirectoryA(previous_.c_str()); }
  const std::string& path() const { return now_; }

 private:
  std::string previous_;
  std::string now_;
};

std::string path_of(std::string_view name) {
  std::string path;
  ErrorClass fault = windows_path(name, &path);
  return fault == ErrorClass::None ? path : "!" + std::to_string(error_number(fault));
}

// Wine's ntdll has a function that Windows's has not.
bool under_wine() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// `rest` on `drive`: on('D', "x") is "D:x".
std::string on(char drive, std::string_view rest) {
  return std::string{drive, ':'} + std::string(rest);
}

// A drive letter that names no drive of this machine.
char missing_drive() {
  const DWORD drives = GetLogicalDrives();
  for (char drive = 'Z'; drive >= 'D'; --drive) {
    if (((drives >> (drive - 'A')) & 1u) == 0) return drive;
  }
  return 0;
}

// Some other drive than `current`, or 0.
char other_drive(char current) {
  const DWORD drives = GetLogicalDrives();
  for (char drive = 'C'; drive <= 'Z'; ++drive) {
    if (drive != current && ((drives >> (drive - 'A')) & 1u) != 0) return drive;
  }
  return 0;
}

// The names in the folder `path`.
std::set<std::string> names_in(const std::string& path) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

std::set<std::string> entries_of(const TempDir& dir) {
  return names_in(dir.path());
}

// Reads a listing through the file system: its bytes, or "!" and the class.
std::string read_listing(std::string_view name) {
  std::unique_ptr<InputFile> file;
  ErrorClass fault = real_file_system().open_for_reading(name, &file);
  std::string content;
  while (fault == ErrorClass::None) {
    char buffer[512];
    std::size_t got = 0;
    fault = file->read(buffer, sizeof buffer, &got);
    if (fault == ErrorClass::None && got == 0) return content;
    content.append(buffer, got);
  }
  return "!" + std::to_string(error_number(fault));
}

// Writes a names file through the file system and commits it: "" or "!"
// and the class of the first failure.
std::string write_names_file(std::string_view name, std::string_view content) {
  std::unique_ptr<OutputFile> file;
  ErrorClass fault = real_file_system().create_for_writing(name, &file);
  if (fault == ErrorClass::None) fault = file->write(content);
  if (fault == ErrorClass::None) fault = file->commit();
  return fault == ErrorClass::None ? "" : "!" + std::to_string(error_number(fault));
}

// Another program holding a file: a handle of this process with the given
// access and sharing.
struct Holder {
  Holder(const std::string& path, DWORD access, DWORD sharing)
      : handle(CreateFileA(path.c_str(), access, sharing, nullptr, OPEN_EXISTING, 0, nullptr)) {
    EXPECT_NE(handle, INVALID_HANDLE_VALUE) << path;
  }
  ~Holder() { CloseHandle(handle); }
  HANDLE handle;
};

// The entries of `dir`, less the "rf" + up to four hex digits + ".tmp" file
// that Wine's ReplaceFileA (8.0) makes beside a destination and leaves
// there when it fails; Windows's leaves none.
std::set<std::string> entries_but_wines_own(const TempDir& dir) {
  std::set<std::string> entries = entries_of(dir);
  if (under_wine()) {
    std::erase_if(entries, [](const std::string& name) {
      return name.size() <= 10 && name.starts_with("rf") && name.ends_with(".tmp");
    });
  }
  return entries;
}

// The host's own path of the Windows path `path`, under Wine; "" elsewhere.
std::string unix_path_of(const std::string& path) {
  using UnixName = char*(CDECL*)(const WCHAR*);
  const auto unix_name = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (unix_name == nullptr) return {};
  const std::wstring wide(path.begin(), path.end());
  char* name = unix_name(wide.c_str());
  if (name == nullptr) return {};
  std::string unix_path = name;
  HeapFree(GetProcessHeap(), 0, name);
  return unix_path;
}

// Runs `command` in the host's shell under Wine and gives its exit status;
// -1 where there is no such host or it could not be run. Wine gives no
// handle of a host process to wait on: the command leaves its status in a
// file of its own, which is awaited.
int run_on_host(const std::string& command) {
  if (!under_wine()) return -1;
  TempDir marks;
  const std::string mark = unix_path_of(marks.path() + "\\status");
  if (mark.empty()) return -1;
  std::string line = "/bin/sh -c \"(" + command + ") >/dev/null 2>&1; echo $? >" + mark +
                     ".part && mv " + mark + ".part " + mark + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA("Z:\\bin\\sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return -1;
  }
  if (process.hProcess != nullptr) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  const ULONGLONG deadline = GetTickCount64() + 20000;
  while (!std::filesystem::exists(marks.path() + "/status") && GetTickCount64() < deadline) {
    Sleep(1);
  }
  const std::string status = marks.read("status");
  return status.empty() ? -1 : std::stoi(status);
}

// The test runs as the host's superuser, who may mount a volume and set the
// host's own attributes of a folder.
bool host_superuser() {
  static const bool superuser = run_on_host("test $(id -u) -eq 0") == 0;
  return superuser;
}

// A symbolic link at `link` to `target`, a path relative to the link's
// folder. Wine's CreateSymbolicLinkA (8.0) says it made the link and makes
// nothing; there the link is the host's own, made by its ln.
bool make_link(const std::string& link, const std::string& target, bool folder) {
  if (CreateSymbolicLinkA(link.c_str(), target.c_str(),
                          (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | 2 /* unprivileged */) &&
      GetFileAttributesA(link.c_str()) != INVALID_FILE_ATTRIBUTES) {
    return true;
  }
  const std::string unix_link = unix_path_of(link);
  if (unix_link.empty()) return false;
  std::string unix_target = target;
  std::replace(unix_target.begin(), unix_target.end(), '\\', '/');
  return run_on_host("/bin/ln -s '" + unix_target + "' '" + unix_link + "'") == 0 &&
         GetFileAttributesA(link.c_str()) != INVALID_FILE_ATTRIBUTES;
}

TEST(WindowsPath, NamesOnRealDrivesWithTheirCurrentDirectories) {
  TempDir dir;
  dir.make_dir("sub");
  CurrentDirectory cwd(dir.path());
  const std::string& here = cwd.path();  // as Windows names it, case kept
  const std::string parent = here.substr(0, here.rfind('\\'));
  const char drive = here[0];
  const std::string root = on(drive, "\\");

  EXPECT_EQ(path_of("list.txt"), here + "\\LIST.TXT");
  EXPECT_EQ(path_of("sub\\..\\x/y"), here + "\\X\\Y");
  EXPECT_EQ(path_of("..\\abcdefghij"), parent + "\\ABCDEFGH.IJ");
  EXPECT_EQ(path_of(on(drive, "x")), here + "\\X");
  EXPECT_EQ(path_of("\\data\\list"), root + "DATA\\LIST");
  EXPECT_EQ(path_of(root), root);
  EXPECT_EQ(path_of("li*t"), "!64");
  EXPECT_EQ(path_of(""), "!52");

  const char missing = missing_drive();
  ASSERT_NE(missing, 0);
  EXPECT_EQ(path_of(on(missing, "x")), "!68");
  EXPECT_EQ(path_of(on(missing, "\\x")), "!68");
  EXPECT_EQ(read_listing(on(missing, "x")), "!68");
  EXPECT_EQ(write_names_file(on(missing, "x"), "x"), "!68");

  // Every drive has a current directory of its own: Windows keeps those of
  // the other drives in the hidden environment strings "=D:".
  const char other = other_drive(drive);
  if (other == 0) GTEST_SKIP() << "no second drive";
  const std::string variable = "=" + on(other, "");
  const std::string other_cwd = on(other, "\\Some\\Dir");
  ASSERT_TRUE(SetEnvironmentVariableA(variable.c_str(), other_cwd.c_str()));
  EXPECT_EQ(path_of(on(other, "list")), other_cwd + "\\LIST");
  EXPECT_EQ(path_of(on(other, "..")), on(other, "\\Some"));
  EXPECT_EQ(path_of("list"), here + "\\LIST");
  SetEnvironmentVariableA(variable.c_str(), nullptr);
}

// A current directory set with a small drive letter is still that drive's.
TEST(WindowsPath, TheCurrentDirectoryInSmallLetters) {
  TempDir dir;
  std::string small = CurrentDirectory(dir.path()).path();
  small[0] = static_cast<char>(small[0] - 'A' + 'a');
  CurrentDirectory cwd(small);
  if (cwd.path()[0] != small[0]) GTEST_SKIP() << "the letter was made a capital";
  const std::string here = on(static_cast<char>(small[0] - 'a' + 'A'), small.substr(2));
  EXPECT_EQ(path_of("list.txt"), here + "\\LIST.TXT");
  EXPECT_EQ(path_of(on(here[0], "x")), here + "\\X");
}

TEST(WindowsPath, TheCurrentDirectoryCountsTowardTheLimit) {
  TempDir dir;
  CurrentDirectory cwd(dir.path());
  // Names of single letters and backslashes that fill the path to 129
  // characters, and one more.
  std::string name;
  while (cwd.path().size() + 1 + name.size() + 1 < 129) name += "a\\";
  if (name.size() + cwd.path().size() + 1 < 129) name += "a";
  while (!name.empty() && cwd.path().size() + 1 + name.size() > 129) name.pop_back();
  if (!name.empty() && name.back() == '\\') name.back() = 'b';
  ASSERT_EQ(cwd.path().size() + 1 + name.size(), 129u);
  EXPECT_EQ(path_of(name).size(), 129u);
  EXPECT_EQ(path_of(name + "c"), "!64");
}

TEST(WindowsListing, DiskFilesOnlyAndTheHostsRefusals) {
  TempDir dir;
  dir.write("LiSt.TxT", "stations\r\n");
  dir.make_dir("folder");
  CurrentDirectory cwd(dir.path());

  EXPECT_EQ(read_listing("list.txt"), "stations\r\n");  // no case matching needed
  EXPECT_EQ(read_listing(cwd.path() + "\\LIST.TXT"), "stations\r\n");
  EXPECT_EQ(read_listing("none.txt"), "!53");
  EXPECT_EQ(read_listing("nodir\\list.txt"), "!76");
  EXPECT_EQ(read_listing("folder"), "!75");
  // A device is no listing: reading it could run without end.
  EXPECT_EQ(read_listing("NUL"), "!75");
}

TEST(WindowsListing, AnotherProgramHoldingTheListingIsClass70) {
  TempDir dir;
  const std::string path = dir.write("LIST", "stations\r\n");
  CurrentDirectory cwd(dir.path());
  {
    Holder writer(path, GENERIC_WRITE, FILE_SHARE_READ);  // writing it
    EXPECT_EQ(read_listing("list"), "!70");
    // The report that standard error tells says why; the console, that the
    // name is not valid.
    EXPECT_TRUE(file_report().host_path.starts_with(cwd.path())) << file_report().host_path;
    EXPECT_NE(file_report().reason.find("another program"), std::string::npos)
        << file_report().reason;
  }
  {
    Holder denier(path, GENERIC_READ, 0);  // sharing nothing
    EXPECT_EQ(read_listing("list"), "!70");
  }
  {
    Holder locker(path, GENERIC_READ, FILE_SHARE_READ);
    ASSERT_TRUE(LockFile(locker.handle, 0, 0, 100, 0));
    // On Windows the read of a range that another handle has locked fails
    // with ERROR_LOCK_VIOLATION. Wine (8.0) keeps the lock but does not hold
    // reads of other handles to it, so the listing is read there.
    if (!under_wine()) {
      EXPECT_EQ(read_listing("list"), "!70");
    }
    UnlockFile(locker.handle, 0, 0, 100, 0);
  }
  EXPECT_EQ(read_listing("list"), "stations\r\n");
}

TEST(WindowsNamesFile, WrittenWholeUnderItsCapitalsOrNotAtAll) {
  TempDir dir;
  dir.make_dir("sub");
  CurrentDirectory cwd(dir.path());

  EXPECT_EQ(write_names_file("sub\\out.kdr", "$NETWORK\r\n"), "");
  EXPECT_EQ(dir.read("sub/OUT.KDR"), "$NETWORK\r\n");
  EXPECT_EQ(std::filesystem::directory_iterator(dir.path() + "/sub")->path().filename(), "OUT.KDR");

  // A second run replaces it; the name keeps the case that it is stored in.
  dir.write("old.kdr", "old content, longer than the new\r\n");
  EXPECT_EQ(write_names_file("OLD.KDR", "new\r\n"), "");
  EXPECT_EQ(dir.read("old.kdr"), "new\r\n");
  EXPECT_EQ(entries_of(dir), (std::set<std::string>{"old.kdr", "sub"}));

  // Dropped before the commit: no file, no temporary file.
  {
    std::unique_ptr<OutputFile> file;
    ASSERT_EQ(real_file_system().create_for_writing("dropped.kdr", &file), ErrorClass::None);
    ASSERT_EQ(file->write("partial"), ErrorClass::None);
    file->discard();
  }
  {
    std::unique_ptr<OutputFile> file;
    ASSERT_EQ(real_file_system().create_for_writing("old.kdr", &file), ErrorClass::None);
    ASSERT_EQ(file->write("partial"), ErrorClass::None);
  }  // dropped by its end, as at the end of a run
  {
    // Still open when the run ends some other way (exit()): dropped too.
    std::unique_ptr<OutputFile> file;
    ASSERT_EQ(real_file_system().create_for_writing("old.kdr", &file), ErrorClass::None);
    ASSERT_EQ(file->write("partial"), ErrorClass::None);
    close_all_open_files();
    EXPECT_EQ(file->commit(), ErrorClass::BadFileNameOrNumber);
  }
  EXPECT_EQ(dir.read("old.kdr"), "new\r\n");
  EXPECT_EQ(entries_of(dir), (std::set<std::string>{"old.kdr", "sub"}));
}

TEST(WindowsNamesFile, TemporaryNamesPlantedBeforehandDoNotStopARun) {
  TempDir dir;
  CurrentDirectory cwd(dir.path());
  dir.write("OUT.KDR", "old\r\n");
  // The names that a temporary file numbered from the process's id would
  // take, planted as another program could.
  std::set<std::string> planted;
  for (unsigned k = 0; k < 400; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "~KDR%05X.TMP",
                  static_cast<unsigned>((GetCurrentProcessId() * 131u + k) & 0xFFFFFu));
    dir.write(name, "planted");
    planted.insert(name);
  }
  EXPECT_EQ(write_names_file("OUT.KDR", "new\r\n"), "");
  EXPECT_EQ(dir.read("OUT.KDR"), "new\r\n");
  planted.insert("OUT.KDR");
  EXPECT_EQ(entries_of(dir), planted);
}

TEST(WindowsNamesFile, RefusedDestinationsStayAsTheyWere) {
  TempDir dir;
  dir.make_dir("folder");
  const std::string locked = dir.write("LOCKED.KDR", "locked\r\n");
  const std::string read_only = dir.write("RO.KDR", "read-only\r\n");
  ASSERT_TRUE(SetFileAttributesA(read_only.c_str(), FILE_ATTRIBUTE_READONLY));
  CurrentDirectory cwd(dir.path());

  EXPECT_EQ(write_names_file("ro.kdr", "new"), "!75");
  EXPECT_EQ(write_names_file("folder", "new"), "!75");
  EXPECT_EQ(write_names_file("nodir\\out.kdr", "new"), "!76");
  EXPECT_EQ(write_names_file("bad|name", "new"), "!64");
  {
    Holder reader(locked, GENERIC_READ, FILE_SHARE_READ);  // lets nobody write
    EXPECT_EQ(write_names_file("locked.kdr", "new"), "!70");
  }
  {
    // Writing is shared, taking the name away is not.
    Holder keeper(locked, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_EQ(write_names_file("locked.kdr", "new"), "!70");
  }
  EXPECT_EQ(dir.read("LOCKED.KDR"), "locked\r\n");
  EXPECT_EQ(dir.read("RO.KDR"), "read-only\r\n");
  EXPECT_EQ(entries_but_wines_own(dir), (std::set<std::string>{"LOCKED.KDR", "RO.KDR", "folder"}));
  SetFileAttributesA(read_only.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(WindowsNamesFile, ADeviceIsWrittenDirectly) {
  TempDir dir;
  CurrentDirectory cwd(dir.path());
  EXPECT_EQ(write_names_file("NUL", "$NETWORK\r\n"), "");
  EXPECT_EQ(write_names_file("sub\\..\\nul", "$NETWORK\r\n"), "");
  EXPECT_TRUE(entries_of(dir).empty());
}

// A byte-range lock does not keep a file from being renamed over, so the
// lock is looked for before anything replaces the destination: when the
// names file is opened, and again at the commit.
TEST(WindowsNamesFile, ALockOfAnotherProgramOnTheDestinationIsClass70) {
  struct LockCase {
    const char* what;
    DWORD flags;
    DWORD offset;
    DWORD length;
  };
  const std::vector<LockCase> cases = {
      {"exclusive, on the whole file", LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD},
      {"shared, on the first byte", 0, 0, 1},
      {"exclusive, on a range past the end", LOCKFILE_EXCLUSIVE_LOCK, 4096, 16},
  };
  TempDir dir;
  const std::string path = dir.write("LK.KDR", "locked\r\n");
  CurrentDirectory cwd(dir.path());
  for (const LockCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Held as another program would: sharing read, write and delete.
    Holder holder(path, GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    OVERLAPPED at{};
    at.Offset = c.offset;
    ASSERT_TRUE(
        LockFileEx(holder.handle, c.flags | LOCKFILE_FAIL_IMMEDIATELY, 0, c.length, 0, &at));
    EXPECT_EQ(write_names_file("lk.kdr", "new\r\n"), "!70");
    UnlockFileEx(holder.handle, 0, c.length, 0, &at);
  }
  {
    // Locked after the names file was opened, before its commit.
    std::unique_ptr<OutputFile> file;
    ASSERT_EQ(real_file_system().create_for_writing("lk.kdr", &file), ErrorClass::None);
    ASSERT_EQ(file->write("new\r\n"), ErrorClass::None);
    Holder holder(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    OVERLAPPED at{};
    ASSERT_TRUE(LockFileEx(holder.handle, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));
    EXPECT_EQ(file->commit(), ErrorClass::PermissionDenied);
  }
  EXPECT_EQ(dir.read("LK.KDR"), "locked\r\n");
  EXPECT_EQ(entries_but_wines_own(dir), (std::set<std::string>{"LK.KDR"}));
  // Unlocked, it is replaced.
  EXPECT_EQ(write_names_file("lk.kdr", "new\r\n"), "");
  EXPECT_EQ(dir.read("LK.KDR"), "new\r\n");
}

// The link stays a link, and the file it leads to gets the new content in
// its own folder.
TEST(WindowsNamesFile, ALinkedDestinationHasItsTargetReplaced) {
  TempDir dir;
  dir.make_dir("t12b");
  dir.make_dir("links");
  dir.write("t12b/TARGET.KDR", "old target\r\n");
  CurrentDirectory cwd(dir.path());
  const std::string links = cwd.path() + "\\links";
  ASSERT_TRUE(make_link(links + "\\LINK.KDR", "..\\t12b\\TARGET.KDR", false));
  ASSERT_TRUE(make_link(cwd.path() + "\\folder", "t12b", true));

  struct LinkCase {
    const char* what;
    const char* name;
  };
  const std::vector<LinkCase> cases = {
      {"a link to a file", "links\\link.kdr"},
      {"a file in a linked folder", "folder\\target.kdr"},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string content = std::string("by ") + c.what + "\r\n";
    EXPECT_EQ(write_names_file(c.name, content), "");
    EXPECT_EQ(dir.read("t12b/TARGET.KDR"), content);
    EXPECT_EQ(dir.read("links/LINK.KDR"), content);
    EXPECT_EQ(entries_of(dir), (std::set<std::string>{"folder", "links", "t12b"}));
  }
  std::set<std::string> in_target_folder;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() + "/t12b")) {
    in_target_folder.insert(entry.path().filename().string());
  }
  EXPECT_EQ(in_target_folder, (std::set<std::string>{"TARGET.KDR"}));
  // Still a link: a change of the target shows through it.
  dir.write("t12b/TARGET.KDR", "changed\r\n");
  EXPECT_EQ(dir.read("links/LINK.KDR"), "changed\r\n");
  // The links go before the folder is removed, which would follow them.
  EXPECT_TRUE(DeleteFileA((links + "\\LINK.KDR").c_str()));
  EXPECT_TRUE(RemoveDirectoryA((cwd.path() + "\\folder").c_str()) ||
              DeleteFileA((cwd.path() + "\\folder").c_str()));
}

// A device name is the device in any folder and with any extension; one
// that is missing or not ready fails at once, and no temporary file is made
// for it.
TEST(WindowsNamesFile, AMissingDeviceIsClass24) {
  TempDir dir;
  dir.make_dir("sub");
  CurrentDirectory cwd(dir.path());
  std::vector<std::string> names = {"PRN", "LPT1", "COM9", "lpt1.kdr", "sub\\com9", "Prn.Txt"};
  // CON with no console: a test run by ctest has none.
  HANDLE console =
      CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) {
    names.push_back("CON");
  } else {
    CloseHandle(console);
  }
  for (const std::string& name : names) {
    EXPECT_EQ(write_names_file(name, "$NETWORK\r\n"), "!24") << name;
  }
  EXPECT_EQ(entries_of(dir), (std::set<std::string>{"sub"}));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() + "/sub"));
}

// A replaced file keeps its hidden, system and archive attributes.
// The volume's number of the file at `path` (its file index), or 0.
ULONGLONG file_index_of(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &info);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return known ? (ULONGLONG{info.nFileIndexHigh} << 32) | info.nFileIndexLow : 0;
}

// A replaced file keeps its attributes, and is replaced all the same, not
// written over in place: the name then holds another file.
TEST(WindowsNamesFile, AReplacedFileKeepsItsAttributes) {
  const std::vector<DWORD> cases = {
      FILE_ATTRIBUTE_HIDDEN,
      FILE_ATTRIBUTE_SYSTEM,
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE,
      FILE_ATTRIBUTE_ARCHIVE,
  };
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
  TempDir dir;
  const std::string path = dir.write("ATTR.KDR", "old\r\n");
  CurrentDirectory cwd(dir.path());
  for (DWORD attributes : cases) {
    SCOPED_TRACE(attributes);
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), attributes));
    // Wine (8.0) shows every file with the archive attribute.
    const DWORD before = GetFileAttributesA(path.c_str()) & kKept;
    ASSERT_EQ(before & ~static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE),
              attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
    const ULONGLONG index = file_index_of(path);
    EXPECT_EQ(write_names_file("attr.kdr", "new\r\n"), "");
    EXPECT_EQ(dir.read("ATTR.KDR"), "new\r\n");
    EXPECT_EQ(GetFileAttributesA(path.c_str()) & kKept, before);
    EXPECT_NE(file_index_of(path), index);
    EXPECT_EQ(entries_of(dir), (std::set<std::string>{"ATTR.KDR"}));
  }
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// An existing destination of one name is replaced, not written over: the
// name then holds another file, whatever the new content's length.
TEST(WindowsNamesFile, AReplacedFileGetsANewFileIndex) {
  TempDir dir;
  const std::string path = dir.write("DEST.KDR", "old content, longer than the new\r\n");
  CurrentDirectory cwd(dir.path());
  for (const char* content : {"new\r\n", "a new content longer than the old one was\r\n"}) {
    SCOPED_TRACE(content);
    const ULONGLONG before = file_index_of(path);
    ASSERT_NE(before, 0u);
    EXPECT_EQ(write_names_file("dest.kdr", content), "");
    EXPECT_EQ(dir.read("DEST.KDR"), content);
    EXPECT_NE(file_index_of(path), before);
    EXPECT_EQ(entries_but_wines_own(dir), (std::set<std::string>{"DEST.KDR"}));
  }
}

// A new destination whose name another program takes for a folder between
// the open and the commit: the run fails, the folder stays, and the
// temporary file that was to become the names file goes.
TEST(WindowsNamesFile, AFolderMadeUnderTheNewNameBeforeTheCommitLeavesNoTemporaryFile) {
  TempDir dir;
  CurrentDirectory cwd(dir.path());
  std::unique_ptr<OutputFile> file;
  ASSERT_EQ(real_file_system().create_for_writing("out.kdr", &file), ErrorClass::None);
  ASSERT_EQ(file->write("$NETWORK\r\n"), ErrorClass::None);
  dir.make_dir("OUT.KDR");
  EXPECT_EQ(file->commit(), ErrorClass::PathFileAccessError);
  EXPECT_EQ(entries_of(dir), (std::set<std::string>{"OUT.KDR"}));
  EXPECT_TRUE(names_in(dir.path() + "/OUT.KDR").empty());
}

// The destination changed by another program between the open of the names
// file and its commit: the replacement takes what the name holds at the
// commit, and a replacement refused then leaves that file as it is and no
// file of the run's.
TEST(WindowsNamesFile, ADestinationChangedBeforeTheCommit) {
  enum class Change { Replaced, Held, ReadOnly };
  struct ChangeCase {
    Change change;
    const char* what;
    const char* outcome;
    const char* left;  // the destination's content at the end
  };
  const std::vector<ChangeCase> cases = {
      {Change::Replaced, "replaced by another file", "", "new\r\n"},
      {Change::Held, "held by a program that lets no one remove it", "!70", "other\r\n"},
      {Change::ReadOnly, "made read-only", "!75", "other\r\n"},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.write("DEST.KDR", "old\r\n");
    CurrentDirectory cwd(dir.path());
    std::unique_ptr<OutputFile> file;
    ASSERT_EQ(real_file_system().create_for_writing("dest.kdr", &file), ErrorClass::None);
    ASSERT_EQ(file->write("new\r\n"), ErrorClass::None);
    // Moved over the old file while that still holds its number, so that
    // the new one cannot take the same number.
    const std::string other = dir.write("OTHER.NEW", "other\r\n");
    ASSERT_TRUE(MoveFileExA(other.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
    std::unique_ptr<Holder> holder;
    if (c.change == Change::Held) {
      holder = std::make_unique<Holder>(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    } else if (c.change == Change::ReadOnly) {
      ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    const ErrorClass outcome = file->commit();
    EXPECT_EQ(outcome == ErrorClass::None ? "" : "!" + std::to_string(error_number(outcome)),
              c.outcome);
    holder.reset();
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(dir.read("DEST.KDR"), c.left);
    EXPECT_EQ(entries_but_wines_own(dir), (std::set<std::string>{"DEST.KDR"}));
  }
}

// The "\\?\" form of an absolute path, which the wide calls take beyond
// MAX_PATH.
std::wstring long_form(const std::string& path) {
  return L"\\\\?\\" + std::wstring(path.begin(), path.end());
}

std::string read_long(const std::string& path) {
  HANDLE file = CreateFileW(long_form(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "!missing";
  std::string content(1 << 16, '\0');
  DWORD got = 0;
  ReadFile(file, content.data(), static_cast<DWORD>(content.size()), &got, nullptr);
  CloseHandle(file);
  content.resize(got);
  return content;
}

void write_long(const std::string& path, std::string_view content) {
  HANDLE file = CreateFileW(long_form(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  CloseHandle(file);
}

// The names in the folder `path`, of any length.
std::set<std::string> long_entries(const std::string& path) {
  std::set<std::string> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((long_form(path) + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.insert(std::string(name.begin(), name.end()));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

// Folders below `base` whose file TARGET.KDR has a full path of `length`
// characters; the folders, deepest last.
std::vector<std::string> folders_for_length(const std::string& base, std::size_t length) {
  std::vector<std::string> folders;
  std::string path = base;
  const std::size_t file = std::string_view("\\TARGET.KDR").size();
  while (path.size() + file < length) {
    std::size_t part = std::min<std::size_t>(length - file - path.size() - 1, 100);
    if (length - file - path.size() - 1 - part == 1) --part;  // no part of nothing after it
    path += "\\" + std::string(part, 'd');
    folders.push_back(path);
  }
  return folders;
}

// A link whose target's full path is longer than MAX_PATH has the target
// replaced as any other; the link stays, and a final path that cannot be
// had is never taken from the link's own name.
TEST(WindowsNamesFile, ALinkToATargetOfAnyPathLength) {
  TempDir dir;
  CurrentDirectory cwd(dir.path());
  for (std::size_t length : {240u, 252u, 262u, 266u, 300u, 400u}) {
    SCOPED_TRACE(length);
    const std::string root = cwd.path() + "\\t" + std::to_string(length);
    const std::vector<std::string> folders = folders_for_length(root, length);
    ASSERT_TRUE(CreateDirectoryW(long_form(root).c_str(), nullptr));
    for (const std::string& folder : folders) {
      ASSERT_TRUE(CreateDirectoryW(long_form(folder).c_str(), nullptr)) << folder.size();
    }
    const std::string target = folders.back() + "\\TARGET.KDR";
    ASSERT_EQ(target.size(), length);
    write_long(target, "old target\r\n");
    const std::string link = "L" + std::to_string(length) + ".KDR";
    ASSERT_TRUE(make_link(cwd.path() + "\\" + link, target.substr(cwd.path().size() + 1), false));

    const std::string content = "new, through a link of " + std::to_string(length) + "\r\n";
    EXPECT_EQ(write_names_file(link, content), "");
    EXPECT_EQ(read_long(target), content);
    EXPECT_EQ(long_entries(folders.back()), (std::set<std::string>{"TARGET.KDR"}));
    // Still a link: a change of the target shows through it.
    write_long(target, "changed\r\n");
    EXPECT_EQ(dir.read(link), "changed\r\n");

    DeleteFileW(long_form(target).c_str());
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
      RemoveDirectoryW(long_form(*folder).c_str());
    }
    RemoveDirectoryW(long_form(root).c_str());
    DeleteFileA((cwd.path() + "\\" + link).c_str());
  }
  EXPECT_TRUE(entries_of(dir).empty()) << ::testing::PrintToString(entries_of(dir));
}

// Another name of the destination keeps seeing it: a replacement would part
// them, so the names file is written over the file itself.
TEST(WindowsNamesFile, AHardLinkedDestinationIsWrittenThroughAllItsNames) {
  TempDir dir;
  const std::string path = dir.write("DEST.KDR", "old content, longer than the new\r\n");
  CurrentDirectory cwd(dir.path());
  ASSERT_TRUE(CreateHardLinkA((cwd.path() + "\\OTHER.KDR").c_str(), path.c_str(), nullptr));
  for (const char* content : {"new\r\n", "a new content longer than the old one was\r\n"}) {
    SCOPED_TRACE(content);
    EXPECT_EQ(write_names_file("dest.kdr", content), "");
    EXPECT_EQ(dir.read("DEST.KDR"), content);
    EXPECT_EQ(dir.read("OTHER.KDR"), content);
    EXPECT_EQ(entries_of(dir), (std::set<std::string>{"DEST.KDR", "OTHER.KDR"}));
    HANDLE file =
        CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    EXPECT_EQ(info.nNumberOfLinks, 2u);
  }
}

// A folder that lets no name be removed, or takes no new one, gets no
// temporary file: an existing destination is written in place, as on
// Linux, and a new one is created under its own name. Windows gives these
// folders by their ACL (creating files granted, deleting them not; no
// writing at all); Wine has no ACLs, and the host's own attributes of the
// folder stand in for them: append-only and immutable, which only the
// host's superuser may set; and permission bits, which the superuser
// passes.
TEST(WindowsNamesFile, AFolderThatKeepsItsNamesGetsNoTemporaryFile) {
  struct FolderCase {
    const char* what;
    const char* set;    // the host's command for the folder, which follows it
    const char* unset;  // and the one that undoes it
    bool superuser;     // only the host's superuser can set it; else only others see it
    bool existing;
    const char* outcome;
  };
  const std::vector<FolderCase> cases = {
      {"that lets no name be removed, an existing destination", "chattr +a", "chattr -a", true,
       true, ""},
      {"that lets no name be removed, a new destination", "chattr +a", "chattr -a", true, false,
       ""},
      {"that takes no new name, an existing destination", "chattr +i", "chattr -i", true, true, ""},
      {"that takes no new name, a new destination", "chattr +i", "chattr -i", true, false, "!75"},
      {"without write permission, an existing destination", "chmod 555", "chmod 755", false, true,
       ""},
      {"without write permission, a new destination", "chmod 555", "chmod 755", false, false,
       "!75"},
  };
  if (!under_wine()) GTEST_SKIP() << "the folders are made with the host's commands under Wine";
  TempDir dir;
  CurrentDirectory cwd(dir.path());
  int number = 0;
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.superuser != host_superuser()) {
      std::printf("skipped: a folder %s: %s\n", c.what,
                  c.superuser ? "only the host's superuser can make it"
                              : "the host's superuser passes permission bits");
      continue;
    }
    const std::string folder = "f" + std::to_string(++number);
    dir.make_dir(folder);
    if (c.existing) dir.write(folder + "/DEST.KDR", "old content\r\n");
    const std::string unix_folder = unix_path_of(cwd.path() + "\\" + folder);
    if (run_on_host(std::string(c.set) + " '" + unix_folder + "'") != 0) {
      std::printf("skipped: a folder %s: the host's file system does not take `%s`\n", c.what,
                  c.set);
      continue;
    }
    for (int run = 0; run < 2; ++run) {  // every run alike, none adds a file
      EXPECT_EQ(write_names_file(folder + "\\dest.kdr", "new\r\n"), c.outcome);
    }
    const std::set<std::string> entries = names_in(dir.path() + "/" + folder);
    EXPECT_EQ(run_on_host(std::string(c.unset) + " '" + unix_folder + "'"), 0);
    if (std::string_view(c.outcome).empty()) {
      EXPECT_EQ(entries, (std::set<std::string>{"DEST.KDR"}));
      EXPECT_EQ(dir.read(folder + "/DEST.KDR"), "new\r\n");
    } else {
      EXPECT_EQ(entries, (std::set<std::string>{}));
    }
  }
}

// A volume of the host's, mounted for a test and unmounted with it.
class SmallVolume {
 public:
  SmallVolume(const std::string& folder, const std::string& options)
      : unix_folder_(unix_path_of(folder)) {
    mounted_ = !unix_folder_.empty() &&
               run_on_host("mount -t tmpfs -o " + options + " kedra '" + unix_folder_ + "'") == 0;
  }
  ~SmallVolume() {
    if (mounted_) run_on_host("umount '" + unix_folder_ + "'");
  }
  bool mounted() const { return mounted_; }

 private:
  std::string unix_folder_;
  bool mounted_ = false;
};

// Fills the volume of `path` with a file of that name to its last byte.
void fill_up(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const std::string block(4096, 'x');
  DWORD written = 0;
  while (WriteFile(file, block.data(), static_cast<DWORD>(block.size()), &written, nullptr) &&
         written == block.size()) {
  }
  for (std::size_t size = 2048; size > 0; size /= 2) {
    while (WriteFile(file, block.data(), static_cast<DWORD>(size), &written, nullptr) &&
           written == size) {
    }
  }
  CloseHandle(file);
}

// On a full volume, a destination written in place (here, as it has another
// name) takes the new content only where it surely fits: in the room the
// file has allocated, or in room that the host reserves first. Extending
// the file's length reserves nothing, and a write that fails half-way would
// leave old and new content mixed.
TEST(WindowsNamesFile, InPlaceOnAFullVolumeWhollyOrNotAtAll) {
  if (!under_wine()) GTEST_SKIP() << "the full volume is a host's volume mounted under Wine";
  if (!host_superuser()) GTEST_SKIP() << "mounting a volume needs the host's superuser";
  TempDir dir;
  const std::string folder = dir.make_dir("vol");
  CurrentDirectory cwd(dir.path());
  SmallVolume volume(cwd.path() + "\\vol", "size=64k,mode=0700");
  if (!volume.mounted()) GTEST_SKIP() << "the host did not let the test mount a volume";
  const std::string old = "old\r\n";
  dir.write("vol/DEST.KDR", old);
  ASSERT_TRUE(CreateHardLinkA((cwd.path() + "\\vol\\OTHER.KDR").c_str(),
                              (cwd.path() + "\\vol\\DEST.KDR").c_str(), nullptr));
  fill_up(cwd.path() + "\\vol\\FILL");

  // More than the page the old file has: Windows reserves the room or says
  // the disk is full (61). Wine (8.0) cannot reserve
  // (FileAllocationInformation is not implemented), so the file is left
  // as it is there, as a host that cannot reserve leaves it (75).
  const std::string longer(9000, 'n');
  EXPECT_EQ(write_names_file("vol\\dest.kdr", longer), under_wine() ? "!75" : "!61");
  EXPECT_EQ(dir.read("vol/DEST.KDR"), old);
  EXPECT_EQ(dir.read("vol/OTHER.KDR"), old);

  // Within the page the old file has: written, although no byte is free.
  const std::string within(3000, 'w');
  EXPECT_EQ(write_names_file("vol\\dest.kdr", within), "");
  EXPECT_EQ(dir.read("vol/DEST.KDR"), within);
  EXPECT_EQ(dir.read("vol/OTHER.KDR"), within);
  EXPECT_EQ(entries_of(dir), (std::set<std::string>{"vol"}));
  const std::set<std::string> on_volume = names_in(folder);
  EXPECT_EQ(on_volume, (std::set<std::string>{"DEST.KDR", "FILL", "OTHER.KDR"}));
}

// A new destination in a folder that lets no name be removed is written
// under its own name; where the volume fills up during the write, the name
// that cannot be removed again is left with nothing in it, not with part of
// the names file.
TEST(WindowsNamesFile, ANewFileThatCannotBeRemovedIsLeftEmptyOnAFullVolume) {
  if (!under_wine()) GTEST_SKIP() << "the full volume is a host's volume mounted under Wine";
  if (!host_superuser()) GTEST_SKIP() << "mounting a volume needs the host's superuser";
  TempDir dir;
  dir.make_dir("vol");
  CurrentDirectory cwd(dir.path());
  SmallVolume volume(cwd.path() + "\\vol", "size=64k,mode=0700");
  if (!volume.mounted()) GTEST_SKIP() << "the host did not let the test mount a volume";
  dir.make_dir("vol/keep");
  // One page is left free, so that the write takes part of the names file
  // before the volume refuses the rest.
  dir.write("vol/ROOM", std::string(4096, 'r'));
  fill_up(cwd.path() + "\\vol\\FILL");
  ASSERT_TRUE(DeleteFileA((cwd.path() + "\\vol\\ROOM").c_str()));
  const std::string unix_folder = unix_path_of(cwd.path() + "\\vol\\keep");
  ASSERT_EQ(run_on_host("chattr +a '" + unix_folder + "'"), 0);
  const std::string result = write_names_file("vol\\keep\\new.kdr", std::string(9000, 'n'));
  const std::set<std::string> entries = names_in(dir.path() + "/vol/keep");
  const std::string left = dir.read("vol/keep/NEW.KDR");
  EXPECT_EQ(run_on_host("chattr -a '" + unix_folder + "'"), 0);
  EXPECT_EQ(result, "!61");
  EXPECT_EQ(entries, (std::set<std::string>{"NEW.KDR"}));
  EXPECT_EQ(left, "");
}

// A replacement that would lose the destination's attributes is written in
// place instead, and its temporary file goes: here a volume whose inode
// space, which the attributes' storage shares, takes one more file but not
// its attributes (Wine keeps the hidden and system attributes in an
// extended attribute of the host's file).
TEST(WindowsNamesFile, ADestinationWhoseAttributesNoNewFileTakesIsWrittenInPlace) {
  if (!under_wine()) GTEST_SKIP() << "the volume is a host's volume mounted under Wine";
  if (!host_superuser()) GTEST_SKIP() << "mounting a volume needs the host's superuser";
  TempDir dir;
  const std::string folder = dir.make_dir("vol");
  CurrentDirectory cwd(dir.path());
  SmallVolume volume(cwd.path() + "\\vol", "size=256k,nr_inodes=16,mode=0700");
  if (!volume.mounted()) GTEST_SKIP() << "the host did not let the test mount a volume";
  const std::string old = "old\r\n";
  const std::string path = dir.write("vol/DEST.KDR", old);
  constexpr DWORD kHiddenSystem = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), kHiddenSystem));
  // Files fill the inode space, extended attributes of one of them its last
  // bytes; then one file goes, which leaves room for one file exactly.
  const std::string unix_folder = unix_path_of(cwd.path() + "\\vol");
  ASSERT_EQ(run_on_host("cd '" + unix_folder +
                        "' && i=0 && while touch F$i; do i=$((i+1)); done;"
                        " for s in 1024 512 256 128 64 32 16 8 4 2 1; do"
                        " setfattr -n user.p$s -v $(printf %0${s}d 0) F0; done;"
                        " rm F1 && touch F1 && ! setfattr -n user.x -v 1 F1 && rm F1"),
            0);
  const std::set<std::string> before = names_in(folder);

  const std::string within(3000, 'w');
  EXPECT_EQ(write_names_file("vol\\dest.kdr", within), "");
  EXPECT_EQ(dir.read("vol/DEST.KDR"), within);
  EXPECT_EQ(GetFileAttributesA(path.c_str()) & kHiddenSystem, kHiddenSystem);
  // More than the room the file has: Wine (8.0) cannot reserve more.
  EXPECT_EQ(write_names_file("vol\\dest.kdr", std::string(9000, 'n')), "!75");
  EXPECT_EQ(dir.read("vol/DEST.KDR"), within);
  const std::set<std::string> after = names_in(folder);
  EXPECT_EQ(after, before);
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
}  // namespace kedra::host
