// The path walk's host calls on the host itself: places are O_PATH
// descriptors, opened without following a link.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "host/posix/descriptor.h"

namespace kedra::host {

struct PosixPlaces {
  using Place = Descriptor;

  int root(Place* place);
  int working_directory(Place* place);
  int entry(const Place& directory, const std::string& name, Place* place);
  int entry_status(const Place& directory, const std::string& name, struct stat* info);
  int parent(const Place& directory, Place* place);
  int status(const Place& place, struct stat* info);
  int link_target(const Place& link, std::string* target);
  uid_t runner();
  pid_t process();
  pid_t thread();
};

}  // namespace kedra::host
