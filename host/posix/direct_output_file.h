// A names file written as it comes: a device, a FIFO, or one of the
// process's own streams.
#pragma once

#include <memory>

#include "host/file_system.h"

namespace kedra::host {

// A device or FIFO open on `fd`, which the file owns: each piece is written
// as it comes.
std::unique_ptr<OutputFile> make_device_output_file(int fd);

// The process's own stream `fd`: it receives the whole content at its
// position at the commit and stays open.
std::unique_ptr<OutputFile> make_stream_output_file(int fd);

}  // namespace kedra::host
