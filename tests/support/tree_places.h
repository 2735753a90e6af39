// An in-memory tree of directories, files and links, and the path walk's
// host calls over it (host/posix/path_walk.h), so that the walk can be
// checked without a host file system, without root, and with any host call
// failing with any error: the table tests and the fuzz target both walk it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

namespace kedra::testing {

constexpr uid_t kRunner = 1000;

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

  // Adds `node` under the directory `parent` as `name`; its number.
  int add(int parent, std::string name, Node node = {}) {
    node.parent = parent;
    node.name = std::move(name);
    nodes.push_back(std::move(node));
    return static_cast<int>(nodes.size() - 1);
  }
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

// The walk's host calls, each of which a test can make fail.
enum class Call { Root, WorkingDirectory, Entry, EntryStatus, Parent, Status, LinkTarget };

// The walk's host calls on a tree; a place is a node's number, and the
// working directory is the node `working`.
struct TreePlaces {
  using Place = int;

  // A call made to fail with `error`: every call of its kind, or only those
  // given the entry `name` (entry, entry status) or at the node of that name
  // (the others).
  struct Failure {
    Call call;
    int error;
    std::optional<std::string> name = std::nullopt;
  };

  const Tree& tree;
  int working = 0;
  std::vector<Failure> failures = {};

  int root(Place* place) {
    if (int failed = failure(Call::Root, tree.at(0).name); failed != 0) return failed;
    *place = 0;
    return 0;
  }
  int working_directory(Place* place) {
    if (int failed = failure(Call::WorkingDirectory, tree.at(working).name); failed != 0) {
      return failed;
    }
    *place = working;
    return 0;
  }
  int entry(const Place& directory, const std::string& name, Place* place) {
    if (int failed = failure(Call::Entry, name); failed != 0) return failed;
    return found(directory, name, place);
  }
  int entry_status(const Place& directory, const std::string& name, struct stat* info) {
    if (int failed = failure(Call::EntryStatus, name); failed != 0) return failed;
    Place node = 0;
    if (int failed = found(directory, name, &node); failed != 0) return failed;
    return status_of(node, info);
  }
  int parent(const Place& directory, Place* place) {
    if (int failed = failure(Call::Parent, tree.at(directory).name); failed != 0) return failed;
    if (tree.at(directory).kind != Kind::Directory) return ENOTDIR;
    if (!tree.at(directory).searchable) return EACCES;
    *place = tree.at(directory).parent;
    return 0;
  }
  int status(const Place& place, struct stat* info) {
    if (int failed = failure(Call::Status, tree.at(place).name); failed != 0) return failed;
    return status_of(place, info);
  }
  int link_target(const Place& link, std::string* target) {
    if (int failed = failure(Call::LinkTarget, tree.at(link).name); failed != 0) return failed;
    *target = tree.at(link).target;
    return 0;
  }
  uid_t runner() { return kRunner; }
  pid_t process() { return 4242; }
  pid_t thread() { return 4243; }

 private:
  int failure(Call call, const std::string& name) const {
    for (const Failure& failure : failures) {
      if (failure.call == call && (!failure.name || *failure.name == name)) return failure.error;
    }
    return 0;
  }
  int found(const Place& directory, const std::string& name, Place* place) const {
    if (tree.at(directory).kind != Kind::Directory) return ENOTDIR;
    if (!tree.at(directory).searchable) return EACCES;
    const int node = tree.child(directory, name);
    if (node < 0) return ENOENT;
    *place = node;
    return 0;
  }
  int status_of(const Place& place, struct stat* info) const {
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
};

}  // namespace kedra::testing
