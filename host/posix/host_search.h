// The search that finds the host file standing for a DOS path, whatever the
// case of its host name; a Windows file system ignores case itself.
#pragma once

#include <string>
#include <string_view>

#include "errors/error_class.h"
#include "host/dos_path.h"
#include "host/file_use.h"
#include "host/posix/descriptor.h"
#include "host/posix/path_walk.h"

namespace kedra::host {

// Where a name led, resolved once: every later open, create, link, rename or
// removal is made relative to `directory` under `name`, so that a directory
// renamed or swapped for a link after the search redirects nothing.
using FoundFile = Reached<Descriptor>;

// Finds the host file for `path`, part by part from its start directory,
// each part opened relative to the directory before it. A part the name
// gives matches an entry of the same bytes first, otherwise one equal to it
// ignoring the case of a-z (the first in byte order); the parts of the start
// directory are taken as the host has them. Symbolic links, on the way and
// at the end, are followed under the link rule of path_walk.h. A missing
// directory on the way is class 76; `use` classes what the host refuses at
// the file itself. A start directory that is `working_directory`, the host
// path of the process's working directory, is the one the process is in,
// whatever that path leads to now.
ErrorClass find_host_file(const DosPath& path, FileUse use, FoundFile* file,
                          std::string_view working_directory = {});

}  // namespace kedra::host
