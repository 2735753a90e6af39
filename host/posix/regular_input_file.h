// A listing opened on the host: a regular file read with read(2).
#pragma once

#include <memory>

#include "host/file_system.h"
#include "host/posix/host_search.h"

namespace kedra::host {

// Opens the host file `source` for reading only. Anything but a regular file
// is refused (class 75) without being waited for: a FIFO or a device could
// keep a read waiting without end.
ErrorClass open_regular_input_file(const FoundFile& source, std::unique_ptr<InputFile>* file);

}  // namespace kedra::host
