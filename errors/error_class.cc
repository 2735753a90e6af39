/*
 * Maps each error class to its fixed text through a switch without a default, which lets a
 * compiler that warns of unhandled enumerators point out a class added without its text. The views
 * returned refer to string literals, which last as long as the program, so a caller may keep them.
 */
#include "errors/error_class.h"

namespace kedra {

std::string_view error_message(ErrorClass error_class) {
  switch (error_class) {
    case ErrorClass::None:
      return {};
    case ErrorClass::IllegalFunctionCall:
      return "Illegal function call";
    case ErrorClass::OutOfMemory:
      return "Out of memory";
    case ErrorClass::OutOfStringSpace:
      return "Out of string space";
    case ErrorClass::DeviceTimeout:
      return "Device timeout";
    case ErrorClass::DeviceFault:
      return "Device fault";
    case ErrorClass::OutOfPaper:
      return "Out of paper";
    case ErrorClass::BadFileNameOrNumber:
      return "Bad file name or number";
    case ErrorClass::FileNotFound:
      return "File not found";
    case ErrorClass::DeviceIoError:
      return "Device I/O error";
    case ErrorClass::DiskFull:
      return "Disk full";
    case ErrorClass::InputPastEndOfFile:
      return "Input past end of file";
    case ErrorClass::BadFileName:
      return "Bad file name";
    case ErrorClass::TooManyFiles:
      return "Too many files";
    case ErrorClass::DeviceUnavailable:
      return "Device unavailable";
    case ErrorClass::PermissionDenied:
      return "Permission denied";
    case ErrorClass::DiskNotReady:
      return "Disk not ready";
    case ErrorClass::DiskMediaError:
      return "Disk-media error";
    case ErrorClass::PathFileAccessError:
      return "Path/File access error";
    case ErrorClass::PathNotFound:
      return "Path not found";
  }
  // Reached only by a value that is no enumerator, such as 1 cast to ErrorClass; it gets the same
  // empty text as None.
  return {};
}

}  // namespace kedra
