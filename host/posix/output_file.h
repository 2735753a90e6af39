// The names file on the host, written whole or not at all.
#pragma once

#include <memory>

#include "host/dos_path.h"
#include "host/file_system.h"

namespace kedra::host {

// Opens a names file for writing at `target`. Until commit() nothing of an
// existing destination changes.
ErrorClass open_output_file(const FoundFile& target, std::unique_ptr<OutputFile>* file);

}  // namespace kedra::host
