#include "host/posix/new_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "host/posix/host_error.h"
#include "host/posix/temporary_name.h"
#include "host/posix/uninterrupted.h"

namespace kedra::host {
namespace {

constexpr int kTempAttempts = 100;

// The new file is the runner's alone until it is whole; it is given the
// destination's mode then.
constexpr mode_t kPrivateMode = 0600;

}  // namespace

// Where a rename cannot put a new file in the destination's place, or its
// directory takes no new file, the destination may still be written in place.
NewFileStep NewFile::failure_or_in_place(int error) const {
  const bool in_place =
      existing_ && (error == EACCES || error == EPERM || error == EBUSY || error == EXDEV);
  if (in_place) return {ErrorClass::None, true};
  return {error_class_of(error, FileUse::OpeningForWriting), false};
}

NewFileStep NewFile::create() {
  if (NewFileStep opened = open(); !opened.done()) return opened;
  // What the file is, by device and inode, tells it apart from any other
  // file that a name may hold later.
  if (uninterrupted([&] { return ::fstat(fd_, &status_); }) != 0) {
    const int failed = errno;
    drop();
    return {error_class_of(failed, FileUse::OpeningForWriting), false};
  }
  return {};
}

NewFileStep NewFile::open() {
  if (anonymous_) {
    fd_ = uninterrupted(
        [&] { return ::openat(directory_, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, kPrivateMode); });
    if (fd_ >= 0) return {};
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) {
      return failure_or_in_place(errno);
    }
    anonymous_ = false;
  }
  const int failed = give_name([&](const std::string& name) {
    fd_ = uninterrupted([&] {
      return ::openat(directory_, name.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateMode);
    });
    return fd_ >= 0;
  });
  return failed == 0 ? NewFileStep{} : failure_or_in_place(failed);
}

bool NewFile::is_named(const std::string& name) const {
  // The error of the call that is being looked behind stays what it was.
  const int before = errno;
  struct stat now;
  const bool named = uninterrupted([&] {
                       return ::fstatat(directory_, name.c_str(), &now, AT_SYMLINK_NOFOLLOW);
                     }) == 0 &&
                     now.st_dev == status_.st_dev && now.st_ino == status_.st_ino;
  errno = before;
  return named;
}

NewFileStep NewFile::install(const std::string& name) {
  if (named_.empty()) {
    // A link that reports a failure may still have been made (a network
    // file system may answer a repeated request so): the name tells.
    if (!existing_ && (link_anonymous(name) == 0 || is_named(name))) {
      // The close may be the last write; a file it fails is no names file.
      if (ErrorClass failed = close(); failed != ErrorClass::None) {
        uninterrupted([&] { return ::unlinkat(directory_, name.c_str(), 0); });
        return {failed, false};
      }
      return {};
    }
    if (unnamable_) return failure_or_in_place(ENOENT);
    if (int failed = give_name(
            [&](const std::string& name) { return link_anonymous(name) == 0 || is_named(name); });
        failed != 0) {
      return failure_or_in_place(failed);
    }
  }
  // Closed before it takes the destination's place, so that a write that
  // fails only at the close leaves the old file where it is.
  if (ErrorClass failed = close(); failed != ErrorClass::None) return {failed, false};
  if (uninterrupted(
          [&] { return ::renameat(directory_, named_.c_str(), directory_, name.c_str()); }) != 0) {
    const int failed = errno;
    // A rename that reports a failure may have happened all the same: where
    // the destination's name holds this very file, the temporary name is
    // gone, and the file is in place.
    if (!is_named(name)) return failure_or_in_place(failed);
  }
  lose_name();
  return {};
}

ErrorClass NewFile::close() {
  if (fd_ < 0) return ErrorClass::None;
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) return error_class_of(errno, FileUse::Transferring);
  return ErrorClass::None;
}

void NewFile::drop() {
  if (!named_.empty()) uninterrupted([&] { return ::unlinkat(directory_, named_.c_str(), 0); });
  lose_name();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

template <class Take>
int NewFile::give_name(Take take) {
  held_.emplace();
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    std::string name = temporary_name();
    if (take(name)) {
      named_ = std::move(name);
      return 0;
    }
    if (errno != EEXIST) break;
  }
  int failed = errno == EEXIST ? EMFILE : errno;
  held_.reset();
  return failed;
}

void NewFile::lose_name() {
  named_.clear();
  held_.reset();
}

int NewFile::link_anonymous(const std::string& name) {
  // By its handle alone where the host lets the runner (Linux 6.10 on lets
  // the one who opened it, older ones a superuser only): that takes no walk
  // through /proc.
#ifndef KEDRA_PLAIN_LINK_BY_HANDLE
  if (uninterrupted([&] { return ::linkat(fd_, "", directory_, name.c_str(), AT_EMPTY_PATH); }) ==
      0) {
    return 0;
  }
  if (errno != ENOENT) return errno;
#endif
  std::string self = "/proc/self/fd/" + std::to_string(fd_);
  if (uninterrupted([&] {
        return ::linkat(AT_FDCWD, self.c_str(), directory_, name.c_str(), AT_SYMLINK_FOLLOW);
      }) == 0) {
    return 0;
  }
  if (errno == ENOENT) unnamable_ = true;
  return errno;
}

}  // namespace kedra::host
