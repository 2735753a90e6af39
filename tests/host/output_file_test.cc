#include "host/posix/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "host/open_files.h"
#include "support/error_number.h"
#include "support/temp_dir.h"
#include "support/walk_host_path.h"

namespace kedra::host {
namespace {

using testing::TempDir;

std::set<std::string> entries_of(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

mode_t mode_of(const std::string& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_mode;
}

// What the search finds at the host path `path`.
FoundFile found(const std::string& path) {
  FoundFile file;
  EXPECT_EQ(testing::walk_host_path(path, FileUse::OpeningForWriting, &file), ErrorClass::None);
  return file;
}

class OutputFileTest : public ::testing::Test {
 protected:
  // Opens `path`, writes `content` and commits it.
  ErrorClass write_whole(const std::string& path, const std::string& content) {
    FoundFile target;
    ErrorClass outcome = testing::walk_host_path(path, FileUse::OpeningForWriting, &target);
    if (outcome != ErrorClass::None) return outcome;
    std::unique_ptr<OutputFile> file;
    outcome = open_output_file(std::move(target), &file);
    if (outcome != ErrorClass::None) return outcome;
    outcome = file->write(content);
    if (outcome != ErrorClass::None) return outcome;
    return file->commit();
  }

  TempDir dir;
};

TEST_F(OutputFileTest, NothingReachesTheDestinationBeforeTheCommit) {
  std::string path = dir.write("OUT.KDR", "old content");

  std::unique_ptr<OutputFile> file;
  ASSERT_EQ(open_output_file(found(path), &file), ErrorClass::None);
  ASSERT_EQ(file->write("new"), ErrorClass::None);
  EXPECT_EQ(dir.read("OUT.KDR"), "old content");
  // The content waits in memory: no temporary file exists before the commit.
  EXPECT_EQ(entries_of(dir.path()), std::set<std::string>{"OUT.KDR"});

  ASSERT_EQ(file->commit(), ErrorClass::None);
  EXPECT_EQ(dir.read("OUT.KDR"), "new");
  EXPECT_EQ(entries_of(dir.path()), std::set<std::string>{"OUT.KDR"});
}

TEST_F(OutputFileTest, ADiscardLeavesTheOldContentAndNoTemporaryFile) {
  std::string path = dir.write("OUT.KDR", "old content");
  std::unique_ptr<OutputFile> file;
  ASSERT_EQ(open_output_file(found(path), &file), ErrorClass::None);
  ASSERT_EQ(file->write("new"), ErrorClass::None);
  file->discard();
  EXPECT_EQ(file->commit(), ErrorClass::BadFileNameOrNumber);
  EXPECT_EQ(dir.read("OUT.KDR"), "old content");
  EXPECT_EQ(entries_of(dir.path()), std::set<std::string>{"OUT.KDR"});
}

TEST_F(OutputFileTest, ANewFileIsCreated) {
  std::string path = dir / "NEW.KDR";
  ASSERT_EQ(write_whole(path, "names\r\n"), ErrorClass::None);
  EXPECT_EQ(dir.read("NEW.KDR"), "names\r\n");
  EXPECT_EQ(entries_of(dir.path()), std::set<std::string>{"NEW.KDR"});
}

TEST_F(OutputFileTest, ALongerOldFileIsReplacedWhole) {
  std::string path = dir.write("OUT.KDR", std::string(5000, 'x'));
  ASSERT_EQ(write_whole(path, "short"), ErrorClass::None);
  EXPECT_EQ(dir.read("OUT.KDR"), "short");
}

TEST_F(OutputFileTest, AReplacedFileKeepsItsPermissionBits) {
  std::string path = dir.write("OUT.KDR", "old");
  ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
  ASSERT_EQ(write_whole(path, "new"), ErrorClass::None);
  EXPECT_EQ(mode_of(path) & 07777, 0604u);
}

TEST_F(OutputFileTest, TheSuperuserReplacingAFileKeepsItsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can give a file away";
  std::string path = dir.write("OUT.KDR", "old");
  ASSERT_EQ(::chown(path.c_str(), 4321, 4322), 0);
  ASSERT_EQ(write_whole(path, "new"), ErrorClass::None);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 4321u);
  EXPECT_EQ(info.st_gid, 4322u);
}

// A destination refused at its open: the class, and the directory as it
// was, every file in it unchanged. A read-only file stays so even for the
// superuser.
TEST_F(OutputFileTest, ARefusedDestinationLeavesItsDirectoryAsItWas) {
  struct Case {
    const char* what;
    std::function<std::string(TempDir&)> destination;  // made in the directory given
    ErrorClass want;
  } cases[] = {
      {"a read-only file",
       [](TempDir& in) {
         std::string path = in.write("OUT.KDR", "old");
         EXPECT_EQ(::chmod(path.c_str(), 0444), 0);
         return path;
       },
       ErrorClass::PathFileAccessError},
      {"a directory", [](TempDir& in) { return in.make_dir("SUB"); },
       ErrorClass::PathFileAccessError},
      {"a missing directory", [](TempDir& in) { return in / "NODIR/OUT.KDR"; },
       ErrorClass::PathNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir in;
    const std::string path = c.destination(in);
    const std::set<std::string> before = entries_of(in.path());
    const bool existed = ::access(path.c_str(), F_OK) == 0 && !S_ISDIR(mode_of(path));
    EXPECT_EQ(write_whole(path, "new"), c.want);
    EXPECT_EQ(entries_of(in.path()), before);
    if (existed) {
      EXPECT_EQ(in.read("OUT.KDR"), "old");
    }
  }
}

TEST_F(OutputFileTest, ThroughASymbolicLinkTheTargetIsReplacedAndTheLinkStays) {
  ASSERT_EQ(::mkdir((dir / "REAL").c_str(), 0755), 0);
  dir.write("REAL/TARGET.KDR", "old");
  ASSERT_EQ(::symlink("REAL/TARGET.KDR", (dir / "LINK.KDR").c_str()), 0);

  ASSERT_EQ(write_whole(dir / "LINK.KDR", "new"), ErrorClass::None);
  EXPECT_TRUE(S_ISLNK(mode_of(dir / "LINK.KDR")));
  EXPECT_EQ(dir.read("REAL/TARGET.KDR"), "new");
  EXPECT_EQ(entries_of(dir.path()), (std::set<std::string>{"LINK.KDR", "REAL"}));
  EXPECT_EQ(entries_of(dir / "REAL"), std::set<std::string>{"TARGET.KDR"});
}

TEST_F(OutputFileTest, ADanglingLinkGetsItsTargetCreated) {
  ASSERT_EQ(::symlink(dir.path().c_str(), (dir / "HERE").c_str()), 0);
  ASSERT_EQ(::symlink("HERE/MADE.KDR", (dir / "LINK.KDR").c_str()), 0);
  ASSERT_EQ(write_whole(dir / "LINK.KDR", "new"), ErrorClass::None);
  EXPECT_TRUE(S_ISLNK(mode_of(dir / "LINK.KDR")));
  EXPECT_EQ(dir.read("MADE.KDR"), "new");
}

// A null device of the test's own, where the host lets one be made, so that
// a fault cannot replace the system's /dev/null.
TEST_F(OutputFileTest, ACharacterDeviceIsWrittenDirectly) {
  std::string path = dir / "NULL";
  if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    GTEST_SKIP() << "no device node can be made here";
  }
  ASSERT_EQ(write_whole(path, "names"), ErrorClass::None);
  EXPECT_TRUE(S_ISCHR(mode_of(path)));
  EXPECT_EQ(entries_of(dir.path()), std::set<std::string>{"NULL"});
}

TEST_F(OutputFileTest, AFifoIsWrittenDirectly) {
  std::string path = dir / "PIPE";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(write_whole(path, "names"), ErrorClass::None);
  char buffer[16] = {};
  EXPECT_EQ(::read(reader, buffer, sizeof buffer), 5);
  EXPECT_EQ(std::string(buffer, 5), "names");
  ::close(reader);
  EXPECT_EQ(entries_of(dir.path()), std::set<std::string>{"PIPE"});
}

// In a child process with a file-size limit: the commit, which writes the
// whole content, fails with class 61 instead of the process dying, puts
// nothing in place, and the old content and the directory are as they were.
TEST_F(OutputFileTest, AFileSizeLimitIsADiskFullFailureThatChangesNothing) {
  std::string path = dir.write("OUT.KDR", "old content");

  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct rlimit limit = {1000, 1000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::unique_ptr<OutputFile> file;
    if (open_output_file(found(path), &file) != ErrorClass::None) ::_exit(100);
    ErrorClass outcome = ErrorClass::None;
    std::string block(512, 'n');
    for (int i = 0; i < 4 && outcome == ErrorClass::None; ++i) outcome = file->write(block);
    if (outcome != ErrorClass::None) ::_exit(102);
    ::_exit(error_number(file->commit()));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), error_number(ErrorClass::DiskFull));
  EXPECT_EQ(dir.read("OUT.KDR"), "old content");
  EXPECT_EQ(entries_of(dir.path()), std::set<std::string>{"OUT.KDR"});
}

TEST_F(OutputFileTest, TheEndOfARunDropsAFileStillOpen) {
  std::string path = dir.write("OUT.KDR", "old content");
  std::unique_ptr<OutputFile> file;
  ASSERT_EQ(open_output_file(found(path), &file), ErrorClass::None);
  ASSERT_EQ(file->write("half of it"), ErrorClass::None);

  close_all_open_files();
  EXPECT_EQ(dir.read("OUT.KDR"), "old content");
  EXPECT_EQ(entries_of(dir.path()), std::set<std::string>{"OUT.KDR"});
  EXPECT_EQ(file->commit(), ErrorClass::BadFileNameOrNumber);
}

ino_t inode_of(const std::string& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_ino;
}

// A destination with another hard link is written in place: both names show
// the new content, shorter or longer than the old.
TEST_F(OutputFileTest, AHardLinkedFileIsWrittenInPlace) {
  for (const std::string& content : {std::string("short"), std::string(5000, 'L')}) {
    std::string path = dir.write("OUT.KDR", "old content of some length");
    std::string other = dir / "OTHER";
    ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
    const ino_t before = inode_of(path);
    ASSERT_EQ(write_whole(path, content), ErrorClass::None);
    EXPECT_EQ(dir.read("OUT.KDR"), content);
    EXPECT_EQ(dir.read("OTHER"), content);
    EXPECT_EQ(inode_of(path), before);
    ::unlink(other.c_str());
  }
}

// An old file of more than 16 MiB is not held in memory to be put back
// after a failed write, so it is not written in place: class 75, nothing
// changes. One of 16 MiB exactly is.
TEST_F(OutputFileTest, AnInPlaceOldFileOver16MibIsNotWritten) {
  for (off_t size : {(off_t{16} << 20) + 1, off_t{16} << 20}) {
    std::string path = dir.write("OUT.KDR", "old");
    ASSERT_EQ(::truncate(path.c_str(), size), 0);
    std::string other = dir / "OTHER";
    ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
    const bool too_large = size > (off_t{16} << 20);
    EXPECT_EQ(write_whole(path, "new"),
              too_large ? ErrorClass::PathFileAccessError : ErrorClass::None);
    struct stat info {};
    ASSERT_EQ(::stat(other.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, too_large ? size : 3);
    ::unlink(other.c_str());
  }
}

// A lock that another open of the destination holds, flock or OFD, leaves it
// untouched (class 70) until it is released.
TEST_F(OutputFileTest, ALockedDestinationIsLeftUntouched) {
  std::string path = dir.write("OUT.KDR", "old content");
  int holder = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(holder, 0);
  struct flock whole {};
  whole.l_type = F_RDLCK;
  whole.l_whence = SEEK_SET;
  for (int kind = 0; kind < 2; ++kind) {
    ASSERT_EQ(kind == 0 ? ::flock(holder, LOCK_SH) : ::fcntl(holder, F_OFD_SETLK, &whole), 0);
    EXPECT_EQ(write_whole(path, "new"), ErrorClass::PermissionDenied) << kind;
    EXPECT_EQ(dir.read("OUT.KDR"), "old content");
    whole.l_type = F_UNLCK;
    ASSERT_EQ(kind == 0 ? ::flock(holder, LOCK_UN) : ::fcntl(holder, F_OFD_SETLK, &whole), 0);
    whole.l_type = F_RDLCK;
  }
  ::close(holder);
  EXPECT_EQ(write_whole(path, "new"), ErrorClass::None);
  EXPECT_EQ(dir.read("OUT.KDR"), "new");
}

// A name of one of the process's own streams writes through that stream,
// which stays open; nothing is created.
TEST_F(OutputFileTest, AnOwnStreamIsWrittenThroughAndStaysOpen) {
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  const std::string number = std::to_string(pipe_ends[1]);
  for (const std::string& name : {"/dev/fd/" + number, "/proc/self/fd/" + number}) {
    ASSERT_EQ(write_whole(name, "names"), ErrorClass::None) << name;
    char buffer[16] = {};
    EXPECT_EQ(::read(pipe_ends[0], buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(buffer, 5), "names");
  }
  EXPECT_GE(::fcntl(pipe_ends[1], F_GETFL), 0);
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
}

// A descriptor the program opened for itself (closed on exec, as all of its
// own are) is no stream it was given: class 52, and nothing reaches it.
TEST_F(OutputFileTest, AnInternalDescriptorIsNoOwnStream) {
  int pipe_ends[2];
  ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC | O_NONBLOCK), 0);
  const std::string number = std::to_string(pipe_ends[1]);
  for (const std::string& name : {"/dev/fd/" + number, "/proc/self/fd/" + number}) {
    EXPECT_EQ(write_whole(name, "names"), ErrorClass::BadFileNameOrNumber) << name;
  }
  char buffer[16];
  EXPECT_EQ(::read(pipe_ends[0], buffer, sizeof buffer), -1);
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
}

// In a sticky directory that anyone may write, a link that belongs to
// neither the runner nor the directory's owner is not followed (class 75);
// one of the runner's own is.
TEST_F(OutputFileTest, APlantedLinkInASharedStickyDirectoryIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs the superuser";
  std::string shared = dir.make_dir("shared");
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  std::string target = dir.write("TARGET", "private");
  std::string link = shared + "/OUT.KDR";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);

  ASSERT_EQ(::lchown(link.c_str(), 4201, 4201), 0);
  EXPECT_EQ(write_whole(link, "new"), ErrorClass::PathFileAccessError);
  EXPECT_EQ(dir.read("TARGET"), "private");

  ASSERT_EQ(::lchown(link.c_str(), 0, 0), 0);
  EXPECT_EQ(write_whole(link, "new"), ErrorClass::None);
  EXPECT_EQ(dir.read("TARGET"), "new");
}

}  // namespace
}  // namespace kedra::host
