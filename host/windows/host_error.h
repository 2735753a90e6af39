// The class of failure that a Win32 error code stands for.
#pragma once

#include <windows.h>

#include "errors/error_class.h"

namespace kedra::host {

// What the host call was doing when it failed: the same error can mean
// different things when a file is opened for reading, when one is opened or
// created for writing, and when bytes are moved to or from an open file.
enum class FileUse {
  OpeningForReading,
  OpeningForWriting,
  Transferring,  // reading or writing an open file
};

ErrorClass error_class_of(DWORD error, FileUse use);

}  // namespace kedra::host
