#include "host/posix/in_place_write.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include "host/file_report.h"
#include "host/posix/exit_signals.h"
#include "host/posix/host_error.h"
#include "host/posix/write_all.h"

namespace kedra::host {
namespace {

ErrorClass transfer_failure(int error) {
  return error_class_of(error, FileUse::Transferring);
}

// Makes sure that the whole content fits before any byte of the old one
// changes. A file-size limit below the new length would stop the write half
// way, and the reservation does not look at it. Room is reserved next, so
// that a full medium fails here; where the host cannot reserve, the content
// must fit in the blocks the old file already has (a sparse file has fewer
// than its length), or nothing is written.
ErrorClass make_sure_it_fits(int fd, const struct stat& old, off_t size) {
  if (size == 0) return ErrorClass::None;
  struct rlimit limit;
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<rlim_t>(size) > limit.rlim_cur) {
    note_reason(host_error_words(EFBIG) + " (the file-size limit)");
    return ErrorClass::DiskFull;
  }
  if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0) return ErrorClass::None;
  if (errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) return transfer_failure(errno);
  const off_t allocated = static_cast<off_t>(old.st_blocks) * 512;
  if (size <= allocated) return ErrorClass::None;
  note_reason("the host cannot reserve room for the new content, which does not fit in the file");
  return ErrorClass::PathFileAccessError;
}

ErrorClass overwrite(int fd, const struct stat& old, std::string_view content) {
  const auto size = static_cast<off_t>(content.size());
  if (ErrorClass outcome = make_sure_it_fits(fd, old, size); outcome != ErrorClass::None) {
    return outcome;
  }
  // From the first byte written to the cut, the file holds new and old
  // content together: a signal that would end the run waits until it is
  // whole.
  ExitSignalsHeld held;
  if (ErrorClass outcome = write_all(fd, content, 0); outcome != ErrorClass::None) return outcome;
  if (::ftruncate(fd, size) != 0) return transfer_failure(errno);
  return ErrorClass::None;
}

}  // namespace

ErrorClass write_in_place(int fd, const struct stat& old, std::string_view content) {
  ErrorClass outcome = overwrite(fd, old, content);
  // Where the host writes the data out only at the close (a network file
  // system), the close is the last write and may fail like one.
  if (::close(fd) != 0 && errno != EINTR && outcome == ErrorClass::None) {
    outcome = transfer_failure(errno);
  }
  return outcome;
}

}  // namespace kedra::host
