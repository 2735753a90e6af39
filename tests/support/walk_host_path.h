// A path walk to an absolute host path whose every part is taken as it is,
// over any host calls: the tests and the fuzz target name files so, where
// the program names them by their DOS parts.
#pragma once

#include <string_view>

#include "errors/error_class.h"
#include "host/file_use.h"
#include "host/posix/path_walk.h"
#include "host/posix/posix_places.h"

namespace kedra::testing {

// Walks to `host_path` (absolute) and ends at its last part, following its
// links, or at the directory it names when it ends in "/".
template <host::Places P>
ErrorClass walk_host_path(host::PathWalk<P>* walk, std::string_view host_path,
                          host::Reached<typename P::Place>* end) {
  const std::size_t slash = host_path.rfind('/');
  if (ErrorClass fault = host::walk_host_parts(host_path.substr(0, slash), walk);
      fault != ErrorClass::None) {
    return fault;
  }
  const std::string_view last = host_path.substr(slash + 1);
  return last.empty() ? walk->finish_here(end) : walk->finish(last, end);
}

// The same on the host itself, every part opened through the one before it.
inline ErrorClass walk_host_path(std::string_view host_path, host::FileUse use,
                                 host::Reached<host::Descriptor>* end) {
  host::PosixPlaces places;
  host::PathWalk walk(places, use);
  return walk_host_path(&walk, host_path, end);
}

}  // namespace kedra::testing
