// Finding the host file for a DOS name, and opening a listing on the host.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "host/dos_path.h"
#include "host/file_system.h"
#include "host/open_files.h"
#include "host/posix/host_search.h"
#include "host/posix/real_file_system.h"
#include "support/error_number.h"
#include "support/temp_dir.h"

namespace kedra::host {
namespace {

using kedra::testing::TempDir;

// The host path found for `name` relative to `cwd`, given from `root` on;
// "-" and the path when the last part exists nowhere, or "!" and the class
// of the failure.
std::string lookup(std::string_view name, const std::string& cwd, const std::string& root) {
  DosPath path;
  ErrorClass fault = make_dos_path(name, cwd, &path);
  FoundFile file;
  if (fault == ErrorClass::None) fault = find_host_file(path, FileUse::OpeningForReading, &file);
  if (fault != ErrorClass::None) return "!" + std::to_string(error_number(fault));
  if (file.path.compare(0, root.size(), root) != 0) return "?" + file.path;
  return (file.exists ? "" : "-") + file.path.substr(root.size());
}

TEST(FindHostFile, MatchesEachPartExactlyFirstThenIgnoringCase) {
  TempDir dir;
  dir.write("list.txt", "");
  dir.write("sub/inner/x.lst", "");
  dir.write("both/DATA.TXT", "");
  dir.write("both/data.txt", "");
  dir.write("variants/dATA.txt", "");
  dir.write("variants/Data.txt", "");
  dir.write("variants/DaTa.txt", "");
  dir.write("Mixed/Case/a.b", "");
  dir.write("Mixed/top.b", "");

  EXPECT_EQ(lookup("list.txt", dir.path(), dir.path()), "/list.txt");
  EXPECT_EQ(lookup("LIST.TXT", dir.path(), dir.path()), "/list.txt");
  EXPECT_EQ(lookup("Sub\\INNER/x.lst", dir.path(), dir.path()), "/sub/inner/x.lst");
  EXPECT_EQ(lookup("both\\data.txt", dir.path(), dir.path()), "/both/DATA.TXT");
  EXPECT_EQ(lookup("variants\\data.txt", dir.path(), dir.path()), "/variants/DaTa.txt");
  EXPECT_EQ(lookup("mixed\\case\\a.b", dir.path(), dir.path()), "/Mixed/Case/a.b");
  // ".." from the working directory leads to the real parent, whatever its case.
  EXPECT_EQ(lookup("..\\top.b", dir / "Mixed/Case/", dir.path()), "/Mixed/top.b");
  EXPECT_EQ(lookup("..\\..\\list.txt", dir / "Mixed/Case", dir.path()), "/list.txt");
}

TEST(FindHostFile, NewFileTakesItsDosFormAndMissingDirectoriesAre76) {
  TempDir dir;
  dir.write("sub/plain", "");
  EXPECT_EQ(lookup("out.kdr", dir.path(), dir.path()), "-/OUT.KDR");
  EXPECT_EQ(lookup("SUB\\new.kdr", dir.path(), dir.path()), "-/sub/NEW.KDR");
  EXPECT_EQ(lookup("nodir\\list.txt", dir.path(), dir.path()), "!76");
  EXPECT_EQ(lookup("sub\\nodir\\list.txt", dir.path(), dir.path()), "!76");
  EXPECT_EQ(lookup("sub\\plain\\list.txt", dir.path(), dir.path()),
            "!76");  // a file is no directory
  EXPECT_EQ(lookup("list.txt", dir / "gone", dir.path()), "!76");
  EXPECT_EQ(lookup("sub", dir.path(), dir.path()), "/sub");
  // A name that the entry only begins, or that begins the entry, is no match.
  EXPECT_EQ(lookup("sub\\plainer", dir.path(), dir.path()), "-/sub/PLAINER");
  EXPECT_EQ(lookup("sub\\plai", dir.path(), dir.path()), "-/sub/PLAI");
}

// Opening through the host's own file system; names are relative to the
// working directory that it finds at its first name, so each test works in a
// directory of its own, with a file system of its own.
class RealFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(saved_cwd_, sizeof saved_cwd_), nullptr);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(chdir(saved_cwd_), 0); }

  // The whole content read through the listing interface, or "!" and the
  // class of the failure to open.
  std::string read_all(std::string_view name) {
    std::unique_ptr<InputFile> file;
    ErrorClass fault = files_.open_for_reading(name, &file);
    if (fault != ErrorClass::None) return "!" + std::to_string(error_number(fault));
    std::string content;
    char buffer[512];
    for (;;) {
      std::size_t got = 0;
      if (file->read(buffer, sizeof buffer, &got) != ErrorClass::None) return "!read";
      if (got == 0) return content;
      content.append(buffer, got);
    }
  }

  TempDir dir_;
  RealFileSystem files_;
  char saved_cwd_[PATH_MAX];
};

TEST_F(RealFileSystemTest, OpensARegularFileFoundByItsCapitals) {
  std::string content(1500, 'x');
  content += "\r\nend\x1A";
  dir_.write("list.txt", content);
  EXPECT_EQ(read_all("LIST.TXT"), content);
  EXPECT_EQ(read_all("list.txt"), content);
  EXPECT_EQ(read_all("..\\" + dir_.name() + "\\List.Txt"), content);
}

TEST_F(RealFileSystemTest, ARelativeNameStartsWhereTheProcessIsWhateverItsPathLeadsToNow) {
  dir_.write("LIST.TXT", "A\r\n");
  ASSERT_EQ(read_all("LIST.TXT"), "A\r\n");  // the working directory is asked here
  const std::string moved = dir_.path() + "-moved";
  ASSERT_EQ(std::rename(dir_.path().c_str(), moved.c_str()), 0);
  const std::string by_old_path = "C:" + dir_.path() + "/LIST.TXT";
  EXPECT_EQ(read_all("LIST.TXT"), "A\r\n");
  EXPECT_EQ(read_all(by_old_path), "!76") << "a name from the root walks the path";
  ASSERT_EQ(std::rename(moved.c_str(), dir_.path().c_str()), 0);
}

// The descriptors the process holds open.
std::size_t open_descriptors() {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

TEST_F(RealFileSystemTest, TheEndOfARunClosesAListingStillOpen) {
  dir_.write("LIST.TXT", "A\r\n");
  const std::size_t before = open_descriptors();
  std::unique_ptr<InputFile> file;
  ASSERT_EQ(files_.open_for_reading("LIST.TXT", &file), ErrorClass::None);
  EXPECT_EQ(open_descriptors(), before + 1);

  close_all_open_files();
  EXPECT_EQ(open_descriptors(), before);
  char buffer[8];
  std::size_t got = 0;
  EXPECT_NE(file->read(buffer, sizeof buffer, &got), ErrorClass::None);
  EXPECT_EQ(got, 0u);
}

TEST_F(RealFileSystemTest, RefusesWhatIsNoRegularFileWithoutWaiting) {
  dir_.make_dir("folder");
  ASSERT_EQ(mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  // Nothing writes to the FIFO: an open or a read that waited would hang, so
  // a hang is turned into a failure of this test.
  alarm(20);
  EXPECT_EQ(read_all("pipe"), "!75");
  EXPECT_EQ(read_all("folder"), "!75");
  EXPECT_EQ(read_all("C:\\"), "!75");
  EXPECT_EQ(read_all("\\dev\\null"), "!75");
  alarm(0);
}

TEST_F(RealFileSystemTest, HostErrorsBecomeClasses) {
  dir_.write("sub/plain", "");
  EXPECT_EQ(read_all("missing.txt"), "!53");
  EXPECT_EQ(read_all("nodir\\list.txt"), "!76");
  EXPECT_EQ(read_all("sub\\plain\\list.txt"), "!76");
  EXPECT_EQ(read_all(""), "!52");
  EXPECT_EQ(read_all("D:\\list.txt"), "!68");
  EXPECT_EQ(read_all("li*st.txt"), "!64");

  std::unique_ptr<OutputFile> out;
  EXPECT_EQ(files_.create_for_writing("D:OUT", &out), ErrorClass::DeviceUnavailable);
  EXPECT_EQ(files_.create_for_writing("nodir\\out", &out), ErrorClass::PathNotFound);
}

// While it lives, the process has no free file handle: its limit is set to
// the lowest handle that is free.
class NoFreeHandles {
 public:
  NoFreeHandles() {
    getrlimit(RLIMIT_NOFILE, &saved_);
    int lowest = ::open("/dev/null", O_RDONLY);
    ::close(lowest);
    rlimit none = saved_;
    none.rlim_cur = static_cast<rlim_t>(lowest);
    setrlimit(RLIMIT_NOFILE, &none);
  }
  ~NoFreeHandles() { setrlimit(RLIMIT_NOFILE, &saved_); }
  NoFreeHandles(const NoFreeHandles&) = delete;
  NoFreeHandles& operator=(const NoFreeHandles&) = delete;

 private:
  rlimit saved_{};
};

TEST_F(RealFileSystemTest, NoFreeHandleIsNotFoundWhenReadingAndTooManyFilesWhenWriting) {
  dir_.write("list.txt", "x");
  dir_.write("EXACT.TXT", "x");
  // With handles free, both are found; this also lets the sanitizer's type
  // checks do their file work before there is no handle left for it.
  ASSERT_EQ(read_all("LIST.TXT"), "x");
  ASSERT_EQ(read_all("exact.txt"), "x");
  std::string by_capitals;
  std::string exact;
  ErrorClass creating = ErrorClass::None;
  {
    NoFreeHandles none;
    // Found by its capitals, the directory must be listed; found as it is,
    // the file itself is opened: either way there is no handle for it.
    by_capitals = read_all("LIST.TXT");
    exact = read_all("exact.txt");
    std::unique_ptr<OutputFile> out;
    creating = files_.create_for_writing("NEW.KDR", &out);
  }
  EXPECT_EQ(by_capitals, "!53");
  EXPECT_EQ(exact, "!53");
  EXPECT_EQ(creating, ErrorClass::TooManyFiles);
}

TEST_F(RealFileSystemTest, UnreadableFileIsAccessRefused) {
  if (geteuid() == 0) GTEST_SKIP() << "the superuser reads every file";
  dir_.write("secret.txt", "x");
  ASSERT_EQ(chmod((dir_ / "secret.txt").c_str(), 0), 0);
  EXPECT_EQ(read_all("secret.txt"), "!75");
}

}  // namespace
}  // namespace kedra::host
