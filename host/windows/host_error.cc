#include "host/windows/host_error.h"

namespace kedra::host {
namespace {

// A quota's limit reached; the compiler's Windows headers lack its name.
constexpr DWORD kDiskQuotaExceeded = 1295;

}  // namespace

ErrorClass error_class_of(DWORD error, FileUse use) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      // Only opening for reading can meet a file that is simply missing;
      // when a new one is created, it is the directory.
      return use == FileUse::OpeningForReading ? ErrorClass::FileNotFound
                                               : ErrorClass::PathNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ErrorClass::PathNotFound;
    case ERROR_INVALID_DRIVE:
    case ERROR_DEV_NOT_EXIST:
      return ErrorClass::DeviceUnavailable;
    case ERROR_ACCESS_DENIED:
    case ERROR_CANNOT_MAKE:
      return ErrorClass::PathFileAccessError;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return ErrorClass::PermissionDenied;
    case ERROR_NOT_READY:
      return ErrorClass::DiskNotReady;
    case ERROR_CRC:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_SEEK:
      return ErrorClass::DiskMediaError;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
    case kDiskQuotaExceeded:
    case ERROR_FILE_TOO_LARGE:
      return ErrorClass::DiskFull;
    case ERROR_TOO_MANY_OPEN_FILES:
      return out_of_handles_class(use);
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
      return ErrorClass::DeviceIoError;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return ErrorClass::BadFileName;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ErrorClass::OutOfMemory;
    default:
      break;
  }
  return unlisted_error_class(use);
}

}  // namespace kedra::host
