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

// A destination that exists already, opened.
struct ExistingDestination {
  int writer = -1;  // opened for writing; -1 when there is no destination yet
  struct stat status {};  // what fstat(2) told of it
};

// The destination is `name` in `directory`, relative to which every name is
// made, and `path` on the host. The file owns the descriptors of `existing`.
std::unique_ptr<OutputFile> make_regular_output_file(Descriptor directory, std::string name,
                                                     std::string path,
                                                     const ExistingDestination& existing);

}  // namespace kedra::host
