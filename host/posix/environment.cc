// The process environment on a POSIX host: environ as the process got it.
#include "host/environment.h"

#include <unistd.h>

namespace kedra::host {

const char* const* environment_strings() {
  return environ;
}

}  // namespace kedra::host
