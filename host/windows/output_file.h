// The names file on Windows, written whole or not at all.
#pragma once

#include <memory>
#include <string>

#include "host/file_system.h"

namespace kedra::host {

// Opens a names file for writing at the Windows path `path`. A disk file is
// written into a new temporary file beside it, which replaces the
// destination at commit(): ReplaceFileA for an existing one, whose
// attributes and security the new content keeps, MoveFileExA for a new one.
// Until then nothing of an existing destination changes. A read-only
// destination or a directory is class 75, one that another program holds
// 70. A device (NUL, CON, a printer port) is written directly.
ErrorClass open_output_file(const std::string& path, std::unique_ptr<OutputFile>* file);

}  // namespace kedra::host
