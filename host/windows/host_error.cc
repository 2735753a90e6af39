#include "host/windows/host_error.h"

#include <string>

#include "host/file_report.h"

namespace kedra::host {
namespace {

// A quota's limit reached; the compiler's Windows headers lack its name.
constexpr DWORD kDiskQuotaExceeded = 1295;

}  // namespace

ErrorClass error_class_of(DWORD error, FileUse use) {
  note_host_error(error);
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

// The system's own message for the code, in the user's language, without
// its line end.
std::string host_error_words(unsigned long error_number) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error_number), 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string words =
      length == 0 ? "error " + std::to_string(error_number) : std::string(text, length);
  if (text != nullptr) LocalFree(text);
  while (!words.empty() && (words.back() == '\r' || words.back() == '\n' || words.back() == ' ')) {
    words.pop_back();
  }
  return words;
}

}  // namespace kedra::host
