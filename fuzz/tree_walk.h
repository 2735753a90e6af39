// An in-memory tree of directories, files and links for the path walk, and
// the walk over it. The walk is built apart from the fuzz target's own
// checks, with coverage, so that the fuzzer steers by the walk's code.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "errors/error_class.h"
#include "host/posix/path_walk.h"

namespace kedra::testing {

constexpr uid_t kRunner = 1000;
constexpr uid_t kOwners[] = {kRunner, 2000, 0};
inline const char* const kNames[] = {"a", "b", "c", "d"};
inline const char* const kParts[] = {"a", "b", "c", "d", "..", ".", ""};

enum class Kind { Directory, File, Link };

struct Node {
  Kind kind = Kind::Directory;
  int parent = 0;
  std::string name;
  uid_t owner = 0;
  bool sticky = false;
  bool shared = false;     // anyone may write
  bool searchable = true;  // by the runner
  std::string target;
};

class Tree {
 public:
  std::vector<Node> nodes{Node{}};

  int child(int directory, const std::string& name) const {
    for (std::size_t i = 1; i < nodes.size(); ++i) {
      if (nodes[i].parent == directory && nodes[i].name == name) return static_cast<int>(i);
    }
    return -1;
  }
  std::string path_of(int node) const {
    if (node == 0) return "/";
    std::string parent = path_of(nodes[static_cast<std::size_t>(node)].parent);
    if (parent.back() != '/') parent.push_back('/');
    return parent + nodes[static_cast<std::size_t>(node)].name;
  }
  const Node& at(int node) const { return nodes[static_cast<std::size_t>(node)]; }
};

// Walks `path` (absolute, its parts taken as they are) in `tree`, as the
// program walks the host's names; a place is a node's number.
ErrorClass walk_tree(const Tree& tree, const std::string& path, host::Reached<int>* end);

}  // namespace kedra::testing
