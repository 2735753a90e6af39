/*
 * Presents a tree as the places a path walk visits.
 */
#include "fuzz/tree_walk.h"

#include "support/walk_host_path.h"

namespace kedra::testing {

ErrorClass walk_tree(const Tree& tree, const std::string& path, host::Reached<int>* end) {
  TreePlaces places{tree};
  // Built anew per call, so paths share no walk object.
  host::PathWalk walk(places, host::FileUse::OpeningForWriting);
  return walk_host_path(&walk, path, end);
}

}  // namespace kedra::testing
