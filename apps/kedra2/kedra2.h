// KEDRA2: asks at the console for a listing and a destination, and converts
// the listing into a names file under the destination's name.
#pragma once

#include "host/file_system.h"
#include "runtime/console.h"

namespace kedra {

// The whole run up to its end; gives the exit status: 0 when the names file
// was written in full, 1 when it could not be written or when the
// redirected keyboard input ended before both names were given. Ctrl-C at a
// prompt ends the run inside the console, with status 0.
int run_kedra2(Console& console, host::FileSystem& files);

}  // namespace kedra
