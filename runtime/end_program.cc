#include "runtime/end_program.h"

#include <cstdio>
#include <cstdlib>

#include "host/diagnostics.h"
#include "host/open_files.h"

namespace kedra {

// The console writes out what it holds before it calls this, so that what
// standard error says comes after the console's last text. The terminal
// gets its own mode back at exit(), from the raw mode guard.
void end_program(int status) {
  host::close_all_open_files();
  host::write_told_lines();
  std::fflush(nullptr);
  std::exit(status);
}

}  // namespace kedra
