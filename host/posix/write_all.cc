#include "host/posix/write_all.h"

#include <unistd.h>

#include <cerrno>

#include "host/file_report.h"
#include "host/posix/host_error.h"

namespace kedra::host {

ErrorClass write_all(int fd, std::string_view bytes, off_t offset) {
  while (!bytes.empty()) {
    const ssize_t written = offset < 0 ? ::write(fd, bytes.data(), bytes.size())
                                       : ::pwrite(fd, bytes.data(), bytes.size(), offset);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return error_class_of(errno, FileUse::Transferring);
    if (written == 0) {
      note_host_error(ENOSPC);  // a host that takes no byte and names no error
      return ErrorClass::DiskFull;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
    if (offset >= 0) offset += written;
  }
  return ErrorClass::None;
}

}  // namespace kedra::host
