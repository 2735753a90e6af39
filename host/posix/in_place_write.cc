#include "host/posix/in_place_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "host/posix/host_error.h"
#include "host/posix/write_all.h"

namespace kedra::host {
namespace {

ErrorClass transfer_failure(int error) {
  return error_class_of(error, FileUse::Transferring);
}

// Room for the whole content is reserved first, so that a full medium fails
// before any byte changes; where the host cannot reserve, only content no
// longer than the old is written.
ErrorClass make_room(int fd, const struct stat& old, off_t size) {
  if (size == 0 || ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0) return ErrorClass::None;
  if (errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) return transfer_failure(errno);
  return size > old.st_size ? ErrorClass::DiskFull : ErrorClass::None;
}

ErrorClass overwrite(int fd, const struct stat& old, std::string_view content) {
  const auto size = static_cast<off_t>(content.size());
  if (ErrorClass outcome = make_room(fd, old, size); outcome != ErrorClass::None) return outcome;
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
