// The search that finds the host file standing for a DOS path, whatever the
// case of its host name; a Windows file system ignores case itself.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

#include "errors/error_class.h"
#include "host/dos_path.h"

namespace kedra::host {

struct FoundFile {
  std::string path;  // the host path found
  // False when the last part matched no directory entry; `path` then ends in
  // the part's DOS form, the name a new file is created under.
  bool exists = false;
  // What lstat(2) told of the file when the search found it under its exact
  // bytes; nothing when it was matched by reading its directory, or is a
  // directory named alone. Fresh for this search only: the opener takes it
  // in place of a look of its own.
  std::optional<struct stat> status = std::nullopt;
};

// Finds the host file for `path`, part by part from its start directory:
// an entry of the same bytes first, otherwise one equal to it ignoring the
// case of a-z (the first in byte order). A missing directory on the way is
// class 76.
ErrorClass find_host_file(const DosPath& path, FoundFile* file);

}  // namespace kedra::host
