#include "host/posix/output_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "host/open_files.h"
#include "host/posix/host_error.h"
#include "host/posix/new_file.h"

namespace kedra::host {
namespace {

ErrorClass opening_failure(int error) {
  return error_class_of(error, FileUse::OpeningForWriting);
}
ErrorClass transfer_failure(int error) {
  return error_class_of(error, FileUse::Transferring);
}

// Writes all of `bytes` to `fd`, at `offset` when it is not negative,
// otherwise at the file's position.
ErrorClass write_all(int fd, std::string_view bytes, off_t offset = -1) {
  while (!bytes.empty()) {
    ssize_t written = offset < 0 ? ::write(fd, bytes.data(), bytes.size())
                                 : ::pwrite(fd, bytes.data(), bytes.size(), offset);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return written < 0 ? transfer_failure(errno) : ErrorClass::DiskFull;
    bytes.remove_prefix(static_cast<std::size_t>(written));
    if (offset >= 0) offset += written;
  }
  return ErrorClass::None;
}

// Where a rename cannot put a new file in the destination's place, or its
// directory takes no new file, the destination may still be written in place.
bool calls_for_writing_in_place(int error) {
  return error == EACCES || error == EPERM || error == EBUSY || error == EXDEV;
}

// The outcome of an attempt to replace the destination by a new file.
struct Replacement {
  ErrorClass outcome = ErrorClass::None;
  bool write_in_place = false;  // the replacement cannot be done; nothing changed
};

Replacement in_place_or(int error, bool existing) {
  if (existing && calls_for_writing_in_place(error)) return {ErrorClass::None, true};
  return {opening_failure(error), false};
}

// Gives the new file `fd` the owner and permission bits of the file it
// replaces, where they differ from what it has. False when the owner cannot
// be kept.
bool keep_owner_and_mode(int fd, const struct stat& old) {
  struct stat now;
  if (::fstat(fd, &now) != 0) return false;
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
      ::fchown(fd, old.st_uid, old.st_gid) != 0) {
    return false;
  }
  if ((now.st_mode & 07777) != (old.st_mode & 07777) && ::fchmod(fd, old.st_mode & 07777) != 0) {
    return false;
  }
  return true;
}

// Room for the content of a names file of ordinary size, 1000 entry lines
// of some 50 bytes, so that gathering it never moves it: a larger one grows
// as it needs. Pages of it that are not written are never touched.
constexpr std::size_t kContentReserve = 64 * 1024;

// A names file that is a regular file: its content is gathered in memory and
// put in place whole by commit().
class RegularOutputFile final : public OutputFile, public OpenFile {
 public:
  // `name` in `directory` is the destination; `existing_fd` is it opened for
  // writing, with what fstat(2) told of it; -1 when there is none yet.
  RegularOutputFile(Descriptor directory, std::string name, int existing_fd,
                    const struct stat& existing)
      : directory_(std::move(directory)),
        name_(std::move(name)),
        existing_fd_(existing_fd),
        existing_(existing) {
    note_open(this);
  }
  ~RegularOutputFile() override { discard(); }

  ErrorClass write(std::string_view bytes) override {
    if (!open_) return ErrorClass::BadFileNameOrNumber;
    try {
      if (content_.capacity() < kContentReserve) content_.reserve(kContentReserve);
      content_.append(bytes);
    } catch (const std::bad_alloc&) {
      return ErrorClass::OutOfMemory;
    }
    return ErrorClass::None;
  }

  ErrorClass commit() override {
    if (!open_) return ErrorClass::BadFileNameOrNumber;
    ErrorClass outcome = put_in_place();
    discard();
    return outcome;
  }

  void discard() override {
    if (!open_) return;
    open_ = false;
    note_closed(this);
    if (existing_fd_ >= 0) ::close(existing_fd_);
    existing_fd_ = -1;
    std::string().swap(content_);
  }

  // A names file still open at the end of a run was not written to its end:
  // it is dropped, and the destination keeps its content.
  void close_at_end() override { discard(); }

 private:
  bool existing() const { return existing_fd_ >= 0; }

  ErrorClass put_in_place() {
    // A rename would part the destination from its other names.
    if (existing() && existing_.st_nlink > 1) return write_in_place();
    Replacement replaced = replace();
    return replaced.write_in_place ? write_in_place() : replaced.outcome;
  }

  // Puts a new file in the destination's place: an anonymous one first,
  // and a named one where the host cannot give an anonymous file a name.
  Replacement replace() {
    Replacement replaced;
    for (bool anonymous : {true, false}) {
      NewFile file(directory_.get(), anonymous);
      replaced = replace_by(file);
      if (!file.cannot_be_named()) break;
    }
    return replaced;
  }

  Replacement replace_by(NewFile& file) {
    if (int failed = file.create(); failed != 0) return in_place_or(failed, existing());
    if (existing() && !keep_owner_and_mode(file.fd(), existing_)) return {ErrorClass::None, true};
    if (ErrorClass outcome = write_all(file.fd(), content_); outcome != ErrorClass::None) {
      return {outcome, false};
    }
    // Whole or nothing comes from the new file and the rename: a crash or a
    // kill leaves the old file or the new one, never a part of either.
    if (int failed = file.install(name_, existing()); failed != 0) {
      return in_place_or(failed, existing());
    }
    return {};
  }

  // Overwrites the destination itself. Room for the whole content is
  // reserved first, so that a full medium fails before any byte changes;
  // where the host cannot reserve, only content no longer than the old is
  // written.
  ErrorClass write_in_place() {
    const auto size = static_cast<off_t>(content_.size());
    if (size != 0 && ::fallocate(existing_fd_, FALLOC_FL_KEEP_SIZE, 0, size) != 0) {
      if (errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) {
        return transfer_failure(errno);
      }
      if (size > existing_.st_size) return ErrorClass::DiskFull;
    }
    if (ErrorClass outcome = write_all(existing_fd_, content_, 0); outcome != ErrorClass::None) {
      return outcome;
    }
    if (::ftruncate(existing_fd_, size) != 0) {
      return transfer_failure(errno);
    }
    // Where the host writes the data out only at the close (a network file
    // system), the close is the last write and may fail like one.
    const int written = existing_fd_;
    existing_fd_ = -1;
    if (::close(written) != 0 && errno != EINTR) return transfer_failure(errno);
    return ErrorClass::None;
  }

  Descriptor directory_;  // where the destination is: every name is made relative to it
  std::string name_;
  int existing_fd_;
  struct stat existing_;
  std::string content_;
  bool open_ = true;
};

// A names file written as it comes: a device, a FIFO, or one of the
// process's own streams, which receives the whole content at its position at
// the commit and stays open.
class DirectOutputFile final : public OutputFile, public OpenFile {
 public:
  DirectOutputFile(int fd, bool own_stream) : fd_(fd), own_stream_(own_stream) { note_open(this); }
  ~DirectOutputFile() override { discard(); }

  ErrorClass write(std::string_view bytes) override {
    if (fd_ < 0) return ErrorClass::BadFileNameOrNumber;
    if (failure_ != ErrorClass::None) return failure_;
    if (own_stream_) {
      try {
        content_.append(bytes);
      } catch (const std::bad_alloc&) {
        failure_ = ErrorClass::OutOfMemory;
      }
      return failure_;
    }
    failure_ = write_all(fd_, bytes);
    return failure_;
  }

  ErrorClass commit() override {
    if (fd_ < 0) return ErrorClass::BadFileNameOrNumber;
    ErrorClass outcome = failure_;
    if (outcome == ErrorClass::None && own_stream_) outcome = write_all(fd_, content_);
    int fd = release();
    if (!own_stream_ && ::close(fd) != 0 && outcome == ErrorClass::None && errno != EINTR) {
      outcome = transfer_failure(errno);
    }
    return outcome;
  }

  void discard() override {
    if (fd_ < 0) return;
    int fd = release();
    if (!own_stream_) ::close(fd);
  }

  void close_at_end() override { discard(); }

 private:
  int release() {
    int fd = fd_;
    fd_ = -1;
    note_closed(this);
    return fd;
  }

  int fd_;
  bool own_stream_;
  std::string content_;
  ErrorClass failure_ = ErrorClass::None;
};

bool is_device_or_fifo(const struct stat& info) {
  return S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode);
}

// Another process's lock on the destination, of any kind the host knows
// (fcntl, OFD, flock), leaves it untouched. The fcntl and OFD locks are only
// asked about: where flock is made of them (NFS), a lock of each kind taken
// here would stand in each other's way.
ErrorClass lock_destination(int fd) {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  // A file system without locks has none to respect.
  if (::fcntl(fd, F_OFD_GETLK, &whole) == 0 && whole.l_type != F_UNLCK) {
    return ErrorClass::PermissionDenied;
  }
  // Held until the names file is in place.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    return ErrorClass::PermissionDenied;
  }
  return ErrorClass::None;
}

// An existing destination that is a regular file, opened for writing: one
// that the host refuses to write, or that grants writing to no one, stays as
// it is, also for the superuser, whom the host lets write it.
ErrorClass open_existing(FoundFile&& found, std::unique_ptr<OutputFile>* file) {
  if (!S_ISREG(found.status->st_mode)) return ErrorClass::PathFileAccessError;
  int fd = ::openat(found.directory.get(), found.name.c_str(),
                    O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return opening_failure(errno);
  // The file opened is the one judged: a read-only file stays as it is, even
  // for the superuser, whom the open itself does not refuse.
  struct stat info;
  ErrorClass outcome = ErrorClass::None;
  if (::fstat(fd, &info) != 0) {
    outcome = opening_failure(errno);
  } else if (!S_ISREG(info.st_mode) || (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    outcome = ErrorClass::PathFileAccessError;
  } else {
    outcome = lock_destination(fd);
  }
  if (outcome != ErrorClass::None) {
    ::close(fd);
    return outcome;
  }
  *file = std::make_unique<RegularOutputFile>(std::move(found.directory), std::move(found.name), fd,
                                              info);
  return ErrorClass::None;
}

// A device or FIFO that the look found: opened without following a link,
// and only if it is still that same file, so that nothing put in its place
// since (a link to a file the rules would not follow) is written instead.
ErrorClass open_directly(const FoundFile& found, std::unique_ptr<OutputFile>* file) {
  const struct stat& seen = *found.status;
  int fd = ::openat(found.directory.get(), found.name.c_str(),
                    O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return opening_failure(errno);
  struct stat info;
  if (::fstat(fd, &info) != 0 || info.st_dev != seen.st_dev || info.st_ino != seen.st_ino ||
      !is_device_or_fifo(info)) {
    ::close(fd);
    return ErrorClass::PathFileAccessError;
  }
  *file = std::make_unique<DirectOutputFile>(fd, false);
  return ErrorClass::None;
}

ErrorClass open_own_stream(int stream, std::unique_ptr<OutputFile>* file) {
  // A stream that is not open is a bad file number.
  int flags = ::fcntl(stream, F_GETFL);
  if (flags < 0) return errno == EBADF ? ErrorClass::BadFileNameOrNumber : opening_failure(errno);
  if ((flags & O_ACCMODE) == O_RDONLY) return ErrorClass::PathFileAccessError;
  // Every descriptor the program opens for itself (the listing, the wake
  // pipe, the controlling terminal) is closed on exec; the streams it was
  // given are not. One of its own is no stream of the run's to write to.
  const int descriptor_flags = ::fcntl(stream, F_GETFD);
  if (descriptor_flags < 0 || (descriptor_flags & FD_CLOEXEC) != 0) {
    return ErrorClass::BadFileNameOrNumber;
  }
  *file = std::make_unique<DirectOutputFile>(stream, true);
  return ErrorClass::None;
}

}  // namespace

ErrorClass open_output_file(FoundFile&& target, std::unique_ptr<OutputFile>* file) {
  file->reset();
  // A file-size limit must fail the write, not kill the run.
  std::signal(SIGXFSZ, SIG_IGN);

  if (target.stream >= 0) return open_own_stream(target.stream, file);
  if (!target.exists || !target.status) {
    const struct stat none {};
    *file = std::make_unique<RegularOutputFile>(std::move(target.directory), std::move(target.name),
                                                -1, none);
    return ErrorClass::None;
  }
  if (is_device_or_fifo(*target.status)) return open_directly(target, file);
  return open_existing(std::move(target), file);
}

}  // namespace kedra::host
