// KEDRAF: converts the listing that the environment string TEMPFILE names
// into the names file TEMPFILE.KDR in the current directory.
#pragma once

#include "host/file_system.h"
#include "runtime/console.h"

namespace kedra {

// The whole run up to its end; gives the exit status: 0 when the names file
// was written in full, 1 when the listing name was refused or the names file
// could not be written.
int run_kedraf(Console& console, host::FileSystem& files, const char* const* environment);

}  // namespace kedra
