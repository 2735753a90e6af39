// The Windows file layer against real files (under Wine, files of the Wine
// prefix): DOS names on real drives, each drive's current directory, the
// listing as a disk file only, the names file whole or not at all, and the
// host's refusals as failure classes.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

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

std::set<std::string> entries_of(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.insert(entry.path().filename().string());
  }
  return names;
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
  std::set<std::string> entries = entries_of(dir);
  // Wine's ReplaceFileA (8.0) makes a file "rf" + up to four hex digits +
  // ".tmp" of its own beside the destination and leaves it there when it
  // fails; Windows's leaves none.
  if (under_wine()) {
    std::erase_if(entries, [](const std::string& name) {
      return name.size() <= 10 && name.starts_with("rf") && name.ends_with(".tmp");
    });
  }
  EXPECT_EQ(entries, (std::set<std::string>{"LOCKED.KDR", "RO.KDR", "folder"}));
  SetFileAttributesA(read_only.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(WindowsNamesFile, ADeviceIsWrittenDirectly) {
  TempDir dir;
  CurrentDirectory cwd(dir.path());
  EXPECT_EQ(write_names_file("NUL", "$NETWORK\r\n"), "");
  EXPECT_EQ(write_names_file("sub\\..\\nul", "$NETWORK\r\n"), "");
  EXPECT_TRUE(entries_of(dir).empty());
}

}  // namespace
}  // namespace kedra::host
