// The search that finds the host file standing for a DOS path, whatever the
// case of its host name; a Windows file system ignores case itself.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "errors/error_class.h"
#include "host/dos_path.h"
#include "host/file_use.h"
#include "host/posix/descriptor.h"

namespace kedra::host {

// Where a name led, resolved once: every later open, create, link, rename or
// removal is made relative to `directory` under `name`, so that a directory
// renamed or swapped for a link after the search redirects nothing.
struct FoundFile {
  // The directory that holds the file, opened as a place (O_PATH).
  Descriptor directory;
  // The file's name in it, never a link: the entry found, or for a file that
  // does not exist yet the DOS form of the last part, or the final name of a
  // link's target. "." for a directory named alone.
  std::string name;
  std::string path;  // the same as a host path, for what speaks of it
  bool exists = false;
  // What fstat(2) told of the file when the search reached it; fresh for
  // this search only. Nothing when it does not exist.
  std::optional<struct stat> status = std::nullopt;
  // The process's own open stream that the name stands for (/dev/fd/N,
  // /proc/self/fd/N and the links to them, such as /dev/stdout); -1 for none.
  int stream = -1;
};

// Finds the host file for `path`, part by part from its start directory,
// each part opened relative to the directory before it. A part the name
// gives matches an entry of the same bytes first, otherwise one equal to it
// ignoring the case of a-z (the first in byte order); the parts of the start
// directory are taken as the host has them. Symbolic links, on the way and
// at the end, are followed under the link rule of link_walk.h. A missing
// directory on the way is class 76; `use` classes what the host refuses at
// the file itself.
ErrorClass find_host_file(const DosPath& path, FileUse use, FoundFile* file);

// The same for an absolute host path whose every part is taken as it is.
ErrorClass find_host_path(std::string_view host_path, FileUse use, FoundFile* file);

}  // namespace kedra::host
