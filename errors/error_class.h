// The classes of failure that any operation of the programs can report, each
// with the fixed text that names it.
#pragma once

#include <cstdint>
#include <string_view>

namespace kedra {

enum class ErrorClass : std::uint8_t {
  None = 0,  // no failure: used by operations that return their outcome
  IllegalFunctionCall = 5,
  OutOfMemory = 7,
  OutOfStringSpace = 14,
  DeviceTimeout = 24,
  DeviceFault = 25,
  OutOfPaper = 27,
  BadFileNameOrNumber = 52,
  FileNotFound = 53,
  DeviceIoError = 57,
  DiskFull = 61,
  InputPastEndOfFile = 62,
  BadFileName = 64,
  TooManyFiles = 67,
  DeviceUnavailable = 68,
  PermissionDenied = 70,
  DiskNotReady = 71,
  DiskMediaError = 72,
  PathFileAccessError = 75,
  PathNotFound = 76,
};

// The message text of a class; empty for None.
std::string_view error_message(ErrorClass error_class);

}  // namespace kedra
