// Writing a buffer to its end through a descriptor, as every writer of the
// host does: the names file, the program's own streams, the console.
#pragma once

#include <sys/types.h>

#include <string_view>

#include "errors/error_class.h"

namespace kedra::host {

// Writes all of `bytes` to `fd`, at `offset` when it is not negative,
// otherwise at the descriptor's position, whatever the descriptor's mode: a
// write that would block (a pipe or terminal left non-blocking by another
// program) waits until the descriptor takes more, and an interrupted one is
// made again. 0 once every byte is written, else the host's error number of
// the refusal; ENOSPC when the host takes no byte more. It makes only calls
// that a signal handler may make.
int write_to_end(int fd, std::string_view bytes, off_t offset = -1);

// The same, the refusal given as its class (DiskFull when the host takes no
// byte more).
ErrorClass write_all(int fd, std::string_view bytes, off_t offset = -1);

}  // namespace kedra::host
