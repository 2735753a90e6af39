#include "host/standard_streams.h"

namespace kedra::host {

// The console layer copes with a missing standard handle itself.
void open_closed_standard_streams() {}

}  // namespace kedra::host
