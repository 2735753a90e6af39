#include "host/posix/write_all.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "host/posix/host_error.h"
#include "host/posix/uninterrupted.h"

namespace kedra::host {
namespace {

// Waits until `fd` takes more bytes, or tells of a failure that the next
// write names; false when the wait itself is refused.
bool wait_until_writable(int fd) {
  pollfd ready{fd, POLLOUT, 0};
  for (;;) {
    if (::poll(&ready, 1, -1) > 0) return true;
    if (errno != EINTR && errno != EAGAIN) return false;
  }
}

}  // namespace

int write_to_end(int fd, std::string_view bytes, off_t offset) {
  while (!bytes.empty()) {
    const ssize_t written = uninterrupted([&] {
      return offset < 0 ? ::write(fd, bytes.data(), bytes.size())
                        : ::pwrite(fd, bytes.data(), bytes.size(), offset);
    });
    if (written == 0) return ENOSPC;
    if (written < 0) {
      const int error = errno;
      if ((error == EAGAIN || error == EWOULDBLOCK) && wait_until_writable(fd)) continue;
      return error;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
    if (offset >= 0) offset += written;
  }
  return 0;
}

ErrorClass write_all(int fd, std::string_view bytes, off_t offset) {
  const int error = write_to_end(fd, bytes, offset);
  if (error == 0) return ErrorClass::None;
  // ENOSPC, also for a write that took no byte, is the full medium.
  return error_class_of(error, FileUse::Transferring);
}

}  // namespace kedra::host
