// Following a file's symbolic links the way the host's own protection of
// shared directories does, so that the rule holds whatever the host is set to.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

#include "errors/error_class.h"
#include "host/posix/host_error.h"

namespace kedra::host {

struct WalkedFile {
  std::string path;  // the file reached, no link
  // What lstat(2) tells of it; nothing when there is no such file yet.
  std::optional<struct stat> status;
  // The process's own open stream that the name stands for (/dev/fd/N,
  // /proc/self/fd/N and the links to them, such as /dev/stdout); -1 for none.
  int stream = -1;
};

// Follows `path` through its symbolic links to the file they lead to.
// `known` is what a look made just before saw of `path` itself, when it is
// fresh. In a sticky directory that anyone may write, a link is followed only
// when it belongs to the runner or to the directory's owner: otherwise class
// 75. A missing file is no failure; `use` classes the host's refusals.
ErrorClass walk_links(std::string path, const std::optional<struct stat>& known, FileUse use,
                      WalkedFile* walked);

// The directory part of a host path: "." when it has none, "/" for the root.
std::string directory_of(const std::string& path);

}  // namespace kedra::host
