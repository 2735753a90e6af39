#include "fuzz/tree_walk.h"

#include <sys/stat.h>

#include <cerrno>
#include <string_view>

namespace kedra::testing {
namespace {

// The walk's host calls on the tree; a place is a node's number.
struct TreePlaces {
  using Place = int;
  const Tree& tree;

  int root(Place* place) {
    *place = 0;
    return 0;
  }
  int entry(const Place& directory, const std::string& name, Place* place) {
    if (tree.at(directory).kind != Kind::Directory) return ENOTDIR;
    if (!tree.at(directory).searchable) return EACCES;
    const int found = tree.child(directory, name);
    if (found < 0) return ENOENT;
    *place = found;
    return 0;
  }
  int entry_status(const Place& directory, const std::string& name, struct stat* info) {
    Place found = 0;
    if (int failed = entry(directory, name, &found); failed != 0) return failed;
    return status(found, info);
  }
  int parent(const Place& directory, Place* place) {
    if (!tree.at(directory).searchable) return EACCES;
    *place = tree.at(directory).parent;
    return 0;
  }
  int status(const Place& place, struct stat* info) {
    const Node& node = tree.at(place);
    *info = {};
    info->st_ino = static_cast<ino_t>(place);
    info->st_uid = node.owner;
    switch (node.kind) {
      case Kind::Directory:
        info->st_mode = S_IFDIR | 0755 | (node.shared ? 0002 : 0) | (node.sticky ? S_ISVTX : 0);
        break;
      case Kind::File:
        info->st_mode = S_IFREG | 0644;
        break;
      case Kind::Link:
        info->st_mode = S_IFLNK | 0777;
        break;
    }
    return 0;
  }
  int link_target(const Place& link, std::string* target) {
    *target = tree.at(link).target;
    return 0;
  }
  uid_t runner() { return kRunner; }
  pid_t process() { return 4242; }
  pid_t thread() { return 4242; }
};

}  // namespace

ErrorClass walk_tree(const Tree& tree, const std::string& path, host::Reached<int>* end) {
  TreePlaces places{tree};
  host::PathWalk<TreePlaces> walk(places, host::FileUse::OpeningForWriting);
  std::string_view last;
  ErrorClass outcome = host::walk_host_parts(path, &walk, &last);
  if (outcome == ErrorClass::None) {
    outcome = last.empty() ? walk.finish_here(end) : walk.finish(last, end);
  }
  return outcome;
}

}  // namespace kedra::testing
