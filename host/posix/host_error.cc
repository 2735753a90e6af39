#include "host/posix/host_error.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "host/file_report.h"

namespace kedra::host {

ErrorClass error_class_of(int error_number, FileUse use) {
  note_host_error(static_cast<unsigned long>(error_number));
  switch (error_number) {
    case ENOENT:
      // Only opening for reading can meet a file that is simply missing: on
      // the way to a file, or when a new one is created, it is the directory.
      return use == FileUse::OpeningForReading ? ErrorClass::FileNotFound
                                               : ErrorClass::PathNotFound;
    case ENOTDIR:
      return ErrorClass::PathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
      return ErrorClass::PathFileAccessError;
    case EROFS:
    case ETXTBSY:
    case EBUSY:
      return ErrorClass::PermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return ErrorClass::DiskFull;
    case EMFILE:
    case ENFILE:
      return out_of_handles_class(use);
    case EIO:
      return ErrorClass::DeviceIoError;
    case EPIPE:
      // The reader of a FIFO or pipe went away.
      return ErrorClass::DeviceFault;
    case ENAMETOOLONG:
    case ELOOP:
      return ErrorClass::BadFileName;
    case ENOMEM:
      return ErrorClass::OutOfMemory;
    default:
      break;
  }
  return unlisted_error_class(use);
}

void note_not_regular_file(mode_t mode) {
  if (S_ISDIR(mode)) {
    note_host_error(EISDIR);
    return;
  }
  const char* kind = S_ISFIFO(mode)                   ? "a FIFO"
                     : S_ISSOCK(mode)                 ? "a socket"
                     : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                                                      : "a special file";
  note_reason(std::string("not a regular file but ") + kind);
}

std::string host_error_words(unsigned long error_number) {
  return std::strerror(static_cast<int>(error_number));
}

}  // namespace kedra::host
