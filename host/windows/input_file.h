// A listing opened on Windows: a disk file read with ReadFile.
#pragma once

#include <memory>
#include <string>

#include "host/file_system.h"

namespace kedra::host {

// Opens the Windows file `path` for reading only, while others may read it
// too. Anything but a disk file (a device such as NUL or CON, a pipe) is
// refused with class 75 without being read: a device could keep a read
// waiting without end. A directory is refused with 75 as well.
ErrorClass open_disk_input_file(const std::string& path, std::unique_ptr<InputFile>* file);

}  // namespace kedra::host
