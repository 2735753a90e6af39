#include "host/posix/host_error.h"

#include <cerrno>

namespace kedra::host {

ErrorClass error_class_of(int error_number, FileUse use) {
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

}  // namespace kedra::host
