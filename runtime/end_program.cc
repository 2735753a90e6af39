#include "runtime/end_program.h"

#include <cstdio>
#include <cstdlib>

#include "host/open_files.h"
#ifdef _WIN32
#include "host/windows/terminal.h"
#else
#include "host/posix/terminal.h"
#endif

namespace kedra {

// The console writes each text out before it returns, so there is nothing of
// it left to write here; the terminal gets its own mode back.
void end_program(int status) {
  host::close_all_open_files();
  std::fflush(nullptr);
  host::restore_terminal();
  std::exit(status);
}

}  // namespace kedra
