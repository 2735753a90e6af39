#include "host/posix/output_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "host/file_report.h"
#include "host/posix/direct_output_file.h"
#include "host/posix/host_error.h"
#include "host/posix/regular_output_file.h"
#include "host/posix/signal_dispositions.h"
#include "host/posix/uninterrupted.h"

namespace kedra::host {
namespace {

ErrorClass opening_failure(int error) {
  return error_class_of(error, FileUse::OpeningForWriting);
}

bool is_device_or_fifo(const struct stat& info) {
  return S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode);
}

// The file that the look found, opened for writing without following a link
// and without waiting (for a lease, for a FIFO's reader); -1 with errno set
// when the host refuses.
int open_found_for_writing(const FoundFile& found) {
  return uninterrupted([&] {
    return ::openat(found.directory.get(), found.name.c_str(),
                    O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  });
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
  const bool locked =
      (uninterrupted([&] { return ::fcntl(fd, F_OFD_GETLK, &whole); }) == 0 &&
       whole.l_type != F_UNLCK) ||
      // Held until the names file is in place.
      (uninterrupted([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) != 0 && errno == EWOULDBLOCK);
  if (locked) {
    note_reason("another program holds a lock on it");
    return ErrorClass::PermissionDenied;
  }
  return ErrorClass::None;
}

// An existing destination that is a regular file, opened for writing: one
// that the host refuses to write, or that grants writing to no one, stays as
// it is, also for the superuser, whom the host lets write it. The open does
// not wait for another process's lease on the file: that is a lock as well.
ErrorClass open_existing(FoundFile&& found, std::unique_ptr<OutputFile>* file) {
  if (!S_ISREG(found.status->st_mode)) {
    note_not_regular_file(found.status->st_mode);
    return ErrorClass::PathFileAccessError;
  }
  int fd = open_found_for_writing(found);
  if (fd < 0) {
    if (errno == EWOULDBLOCK) {
      note_reason("another program holds a lease on it");
      return ErrorClass::PermissionDenied;
    }
    return opening_failure(errno);
  }
  // The file opened is the one judged: a read-only file stays as it is, even
  // for the superuser, whom the open itself does not refuse.
  struct stat info;
  ErrorClass outcome = ErrorClass::None;
  if (uninterrupted([&] { return ::fstat(fd, &info); }) != 0) {
    outcome = opening_failure(errno);
  } else if (!S_ISREG(info.st_mode)) {
    note_not_regular_file(info.st_mode);
    outcome = ErrorClass::PathFileAccessError;
  } else if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    note_reason("the file is read-only: none of its permission bits grants writing");
    outcome = ErrorClass::PathFileAccessError;
  } else {
    outcome = lock_destination(fd);
  }
  if (outcome != ErrorClass::None) {
    ::close(fd);
    return outcome;
  }
  ExistingDestination existing{fd, info};
  *file = make_regular_output_file(std::move(found.directory), std::move(found.name),
                                   std::move(found.path), existing);
  return ErrorClass::None;
}

// A device or FIFO that the look found: opened without following a link,
// and only if it is still that same file, so that nothing put in its place
// since (a link to a file the rules would not follow) is written instead.
// The open does not wait: a FIFO with no reader would keep the run waiting
// for ever. The writes do, as for any device.
ErrorClass open_directly(const FoundFile& found, std::unique_ptr<OutputFile>* file) {
  const struct stat& seen = *found.status;
  int fd = open_found_for_writing(found);
  if (fd < 0) {
    if (errno == ENXIO && S_ISFIFO(seen.st_mode)) {
      note_reason("no program has the FIFO open for reading");
      return ErrorClass::DeviceTimeout;
    }
    return opening_failure(errno);
  }
  struct stat info;
  if (uninterrupted([&] { return ::fstat(fd, &info); }) != 0) {
    const int error = errno;
    ::close(fd);
    return opening_failure(error);
  }
  if (info.st_dev != seen.st_dev || info.st_ino != seen.st_ino || !is_device_or_fifo(info)) {
    note_reason("it was replaced while it was opened");
    ::close(fd);
    return ErrorClass::PathFileAccessError;
  }
  const int flags = uninterrupted([&] { return ::fcntl(fd, F_GETFL); });
  if (flags < 0 || uninterrupted([&] { return ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK); }) != 0) {
    const int error = errno;
    ::close(fd);
    return opening_failure(error);
  }
  *file = make_device_output_file(fd);
  return ErrorClass::None;
}

ErrorClass open_own_stream(int stream, std::unique_ptr<OutputFile>* file) {
  // A stream that is not open is a bad file number.
  int flags = ::fcntl(stream, F_GETFL);
  if (flags < 0) {
    const int error = errno;
    ErrorClass refused = opening_failure(error);
    if (error != EBADF) return refused;
    note_reason("the program has no descriptor " + std::to_string(stream) + " open");
    return ErrorClass::BadFileNameOrNumber;
  }
  if ((flags & O_ACCMODE) == O_RDONLY) {
    note_reason("descriptor " + std::to_string(stream) + " is open for reading only");
    return ErrorClass::PathFileAccessError;
  }
  // Every descriptor the program opens for itself (the listing, the wake
  // pipe, the controlling terminal) is closed on exec; the streams it was
  // given are not. One of its own is no stream of the run's to write to.
  const int descriptor_flags = ::fcntl(stream, F_GETFD);
  if (descriptor_flags < 0 || (descriptor_flags & FD_CLOEXEC) != 0) {
    note_reason("descriptor " + std::to_string(stream) +
                " is not one of the streams the program was given");
    return ErrorClass::BadFileNameOrNumber;
  }
  *file = make_stream_output_file(stream);
  return ErrorClass::None;
}

}  // namespace

ErrorClass open_output_file(FoundFile&& target, std::unique_ptr<OutputFile>* file) {
  file->reset();
  // A file-size limit must fail the write, not kill the run; so must a
  // reader of a FIFO or pipe that goes away.
  ignore_for_the_run(SIGXFSZ);
  ignore_for_the_run(SIGPIPE);

  if (target.stream >= 0) return open_own_stream(target.stream, file);
  if (!target.exists || !target.status) {
    *file = make_regular_output_file(std::move(target.directory), std::move(target.name),
                                     std::move(target.path), {});
    return ErrorClass::None;
  }
  if (is_device_or_fifo(*target.status)) return open_directly(target, file);
  return open_existing(std::move(target), file);
}

}  // namespace kedra::host
