// The names file on Windows, written whole or not at all.
#pragma once

#include <memory>
#include <string>

#include "host/file_system.h"

namespace kedra::host {

// Opens a names file for writing at the Windows path `path`. A disk file is
// written whole or not at all (replacing_output_file.h): into a new
// temporary file beside it, which replaces the destination at commit()
// (ReplaceFileW for an existing one, whose attributes and security the new
// content keeps, MoveFileExW for a new one), or over the destination itself
// where a replacement would change more than the content or cannot be done.
// Until commit() nothing of an existing destination changes. A link or
// junction has the file it leads to replaced, and stays; where the path of
// that file cannot be had, nothing is written. A read-only destination or a
// directory is class 75; one that another program holds or has locked any
// part of, 70. A device (NUL, CON, a printer port, in any folder and with
// any extension) is written directly; one that is missing or not ready is
// class 24.
ErrorClass open_output_file(const std::string& path, std::unique_ptr<OutputFile>* file);

}  // namespace kedra::host
