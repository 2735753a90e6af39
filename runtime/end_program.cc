#include "runtime/end_program.h"

#include <cstdio>
#include <cstdlib>

#include "host/open_files.h"

namespace kedra {

void end_program(int status) {
  host::close_all_open_files();
  std::fflush(nullptr);
  std::exit(status);
}

}  // namespace kedra
