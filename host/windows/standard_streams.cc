#include "host/standard_streams.h"

#include <io.h>

namespace kedra::host {

// The console layer copes with a missing standard handle itself.
void open_closed_standard_streams() {}

bool standard_error_is_a_terminal() {
  return _isatty(2) != 0;
}

}  // namespace kedra::host
