// Writing a buffer to its end through a descriptor, as every writer of the
// host does: the names file, the program's own streams, the console.
#pragma once

#include <sys/types.h>

#include <string_view>

#include "errors/error_class.h"

namespace kedra::host {

// Writes all of `bytes` to `fd`, at `offset` when it is not negative,
// otherwise at the descriptor's position; interrupted writes go on. The class
// of the host's refusal, or DiskFull when the host takes no byte more.
ErrorClass write_all(int fd, std::string_view bytes, off_t offset = -1);

}  // namespace kedra::host
