// Opening the names file's destination on the host: what it is (a regular
// file, a device or FIFO, one of the process's own streams) decides how it is
// written.
#pragma once

#include <memory>

#include "host/file_system.h"
#include "host/posix/host_search.h"

namespace kedra::host {

// Opens a names file for writing at `target`, which it takes over. Until
// commit() nothing of an
// existing destination changes. A regular file receives the whole content in
// one write at the commit: by a new file that is renamed over it, or in place
// where a rename would change more than the content (other hard links, an
// owner that could not be kept) or cannot be done. One of the process's own
// streams receives it at its position; a device or a FIFO each piece as it
// comes.
ErrorClass open_output_file(FoundFile&& target, std::unique_ptr<OutputFile>* file);

}  // namespace kedra::host
