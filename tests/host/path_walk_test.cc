// Host names resolved once, part by part through directory descriptors: the
// link rule on every link met, the chain limit, the process's own streams,
// and a result that a later rename of its directory cannot redirect.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/dos_path.h"
#include "host/posix/host_search.h"
#include "support/error_number.h"
#include "support/temp_dir.h"
#include "support/walk_host_path.h"

namespace kedra::host {
namespace {

using kedra::testing::TempDir;

constexpr uid_t kOther = 4201;  // a user who is not the runner

// Where `host_path` led: the path reached, "-" and it for no file yet,
// "#N" for the own stream N, or "!" and the class of the failure.
std::string walk_to(const std::string& host_path) {
  FoundFile file;
  ErrorClass fault = testing::walk_host_path(host_path, FileUse::OpeningForWriting, &file);
  if (fault != ErrorClass::None) return "!" + std::to_string(error_number(fault));
  if (file.stream >= 0) return "#" + std::to_string(file.stream);
  return (file.exists ? "" : "-") + file.path;
}

void link_as(const std::string& target, const std::string& link, uid_t owner) {
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0) << link;
  ASSERT_EQ(::lchown(link.c_str(), owner, owner), 0) << link;
}

// The link rule for the links of a sticky, world-writable directory, owned
// by `kOther` or the runner, with links owned by one or the other, met at the
// end, on the way, inside another link's target, or by a name matched
// ignoring case.
TEST(PathWalk, EveryLinkMetIsJudgedByItsDirectoryAndOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving links away needs the superuser";
  TempDir dir;
  const std::string target = dir.write("private/file", "x");
  const std::string shared = dir.make_dir("shared");
  const std::string open_dir = dir.make_dir("open");
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(::chmod(open_dir.c_str(), 0777), 0);
  const std::string others = dir.make_dir("others");  // sticky, shared, owned by kOther
  ASSERT_EQ(::chmod(others.c_str(), 01777), 0);
  ASSERT_EQ(::chown(others.c_str(), kOther, kOther), 0);

  link_as(target, shared + "/planted", kOther);
  link_as(dir / "private", shared + "/dir", kOther);
  link_as("planted", shared + "/mine", 0);      // the runner's, to a planted one
  link_as("dir/file", shared + "/through", 0);  // the runner's, through a planted one
  link_as(target, open_dir + "/planted", kOther);
  link_as(target, others + "/owners", kOther);

  struct Case {
    std::string path;
    std::string want;
  } cases[] = {
      {shared + "/planted", "!75"}, {shared + "/dir/file", "!75"},   {shared + "/mine", "!75"},
      {shared + "/through", "!75"}, {open_dir + "/planted", target},  // not sticky
      {others + "/owners", target},                                   // the directory's owner
  };
  for (const Case& c : cases) EXPECT_EQ(walk_to(c.path), c.want) << c.path;

  // A part matched ignoring case meets the same rule.
  DosPath path{"", shared, {"DIR", "FILE"}};
  FoundFile file;
  EXPECT_EQ(find_host_file(path, FileUse::OpeningForWriting, &file),
            ErrorClass::PathFileAccessError);
}

TEST(PathWalk, FortyLinksAreFollowedAndTheFortyFirstIsABadName) {
  TempDir dir;
  const std::string target = dir.write("target", "x");
  // L0 -> L1 -> ... -> L40 -> target: L1 is 40 links from the target.
  ASSERT_EQ(::symlink("target", (dir / "L40").c_str()), 0);
  for (int i = 39; i >= 0; --i) {
    std::string next = "L" + std::to_string(i + 1);
    ASSERT_EQ(::symlink(next.c_str(), (dir / ("L" + std::to_string(i))).c_str()), 0);
  }
  EXPECT_EQ(walk_to(dir / "L1"), target);
  EXPECT_EQ(walk_to(dir / "L0"), "!64");
  // Links on the way count toward the same limit.
  ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
  ASSERT_EQ(::rename((dir / "L40").c_str(), (dir / "L40.old").c_str()), 0);
  ASSERT_EQ(::symlink("sub", (dir / "L40").c_str()), 0);
  EXPECT_EQ(walk_to(dir / "L1/new"), "-" + (dir / "sub/new"));
  EXPECT_EQ(walk_to(dir / "L0/new"), "!64");
}

// ".." leads to the parent that the host has, in a name and in a link's
// target; a part too long for the host is a bad name, not a missing one.
TEST(PathWalk, PartsAsTheHostHasThem) {
  TempDir dir;
  const std::string target = dir.write("private/file", "x");
  dir.make_dir("sub");
  ASSERT_EQ(::symlink("../private/file", (dir / "sub/back").c_str()), 0);
  EXPECT_EQ(walk_to(dir / "sub/../private/file"), target);
  EXPECT_EQ(walk_to(dir / "sub/back"), target);
  EXPECT_EQ(walk_to(dir / "sub/.."), dir.path());
  EXPECT_EQ(walk_to(dir / (std::string(300, 'x') + "/file")), "!64");
}

TEST(PathWalk, TheProcessesOwnStreamsAndNoOtherProcesssDescriptors) {
  const std::string own = "/proc/" + std::to_string(::getpid());
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/dev/fd/1", "#1"},
      {"/dev/stderr", "#2"},
      {"/proc/self/fd/0", "#0"},
      {own + "/fd/2", "#2"},
      {"/proc/thread-self/fd/1", "#1"},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(walk_to(path), want) << path;

  // Another process's descriptor of a file is a link to that file.
  TempDir dir;
  const std::string file = dir.write("out", "x");
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    ::close(release[1]);
    const int fd = ::open(file.c_str(), O_RDONLY);
    char byte = 0;
    if (fd < 0 || ::dup2(fd, 50) != 50 || ::write(ready[1], &byte, 1) != 1) ::_exit(1);
    (void)!::read(release[0], &byte, 1);
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  EXPECT_EQ(walk_to("/proc/" + std::to_string(child) + "/fd/50"), file);
  ::close(release[1]);
  ::close(ready[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// What the search hands over stays with the directory it found: a name
// swapped for a link afterwards changes nothing of where the file is made.
TEST(PathWalk, TheDirectoryFoundStaysFoundWhenItsNameIsSwapped) {
  TempDir dir;
  dir.write("real/OUT.KDR", "old");
  dir.make_dir("elsewhere");
  FoundFile file;
  ASSERT_EQ(testing::walk_host_path(dir / "real/OUT.KDR", FileUse::OpeningForWriting, &file),
            ErrorClass::None);
  ASSERT_EQ(::rename((dir / "real").c_str(), (dir / "moved").c_str()), 0);
  ASSERT_EQ(::symlink("elsewhere", (dir / "real").c_str()), 0);

  const int fd = ::openat(file.directory.get(), file.name.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct stat opened {
  }, moved{};
  ASSERT_EQ(::fstat(fd, &opened), 0);
  ::close(fd);
  ASSERT_EQ(::stat((dir / "moved/OUT.KDR").c_str(), &moved), 0);
  EXPECT_EQ(opened.st_ino, moved.st_ino);
}

}  // namespace
}  // namespace kedra::host
