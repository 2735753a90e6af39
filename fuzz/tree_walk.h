// The path walk over the in-memory tree of the tests' support
// (support/tree_places.h). The walk is built apart from the fuzz target's
// own checks, with coverage, so that the fuzzer steers by the walk's code.
#pragma once

#include <sys/types.h>

#include <string>

#include "errors/error_class.h"
#include "host/posix/path_walk.h"
#include "support/tree_places.h"

namespace kedra::testing {

constexpr uid_t kOwners[] = {kRunner, 2000, 0};
inline const char* const kNames[] = {"a", "b", "c", "d"};
inline const char* const kParts[] = {"a", "b", "c", "d", "..", ".", ""};

// Walks `path` (absolute, its parts taken as they are) in `tree`, as the
// program walks the host's names; a place is a node's number.
ErrorClass walk_tree(const Tree& tree, const std::string& path, host::Reached<int>* end);

}  // namespace kedra::testing
