// A names file that is a regular file: its content gathered in memory and
// put in place whole at the commit, by a new file renamed over the
// destination, or in place where a rename would change more than the
// content or cannot be done.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>

#include "host/file_system.h"
#include "host/posix/descriptor.h"

namespace kedra::host {

// The destination is `name` in `directory`, relative to which every name is
// made; `existing_fd` is it opened for writing, with what fstat(2) told of it
// (`existing`); -1 when there is none yet. The file owns both descriptors.
std::unique_ptr<OutputFile> make_regular_output_file(Descriptor directory, std::string name,
                                                     int existing_fd, const struct stat& existing);

}  // namespace kedra::host
