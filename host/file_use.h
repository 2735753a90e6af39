// What a host call was doing when it failed, and the class that an error no
// table row names stands for then. Each host maps its own error codes; the
// cases and the fallback are the same on every host.
#pragma once

#include "errors/error_class.h"

namespace kedra::host {

// The same host error can mean different things when a file is opened for
// reading, when one is opened or created for writing, when a directory entry
// is looked for on the way to a file, and when bytes are moved to or from an
// open file.
enum class FileUse {
  OpeningForReading,
  OpeningForWriting,
  Searching,     // finding a directory entry on the way to a file
  Transferring,  // reading or writing an open file
};

// The class of a host error that no row of the host's table names.
inline ErrorClass unlisted_error_class(FileUse use) {
  switch (use) {
    case FileUse::OpeningForReading:
      return ErrorClass::FileNotFound;
    case FileUse::OpeningForWriting:
      return ErrorClass::TooManyFiles;
    case FileUse::Searching:
      return ErrorClass::PathNotFound;
    case FileUse::Transferring:
      return ErrorClass::DeviceIoError;
  }
  return ErrorClass::DeviceIoError;
}

// Running out of handles: reading gives "not found", as a missing file would.
inline ErrorClass out_of_handles_class(FileUse use) {
  return use == FileUse::OpeningForReading ? ErrorClass::FileNotFound : ErrorClass::TooManyFiles;
}

}  // namespace kedra::host
