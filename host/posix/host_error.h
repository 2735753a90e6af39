// The class of failure that a host error number stands for.
#pragma once

#include "errors/error_class.h"

namespace kedra::host {

// What the host call was doing when it failed: the same host error can mean
// different things when a file is opened for reading, when one is opened or
// created for writing, and when bytes are moved to or from an open file.
enum class FileUse {
  OpeningForReading,
  OpeningForWriting,
  Searching,     // finding a directory entry on the way to a file
  Transferring,  // reading or writing an open file
};

ErrorClass error_class_of(int error_number, FileUse use);

}  // namespace kedra::host
