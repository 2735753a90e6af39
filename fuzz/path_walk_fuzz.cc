// The path walk over an in-memory tree of directories, files and links, each
// with an owner, directories sticky, writable by anyone or not searchable:
// the walk ends where a plain reading of the rules says, or fails with the
// same class. The reading here expands each link's target into the parts
// still to walk, one list of parts, where the walk resolves a target by
// itself; both judge every link by its directory and its owner and count
// the links of the whole walk.
//
// Input: byte 1 gives the number of nodes besides the root (up to 15) and
// byte 2 the root's owner and mode; each node then takes five bytes (kind,
// parent, name, owner, mode; a link's target follows as a count byte and a
// part byte each). The bytes left make the path walked, a part a byte.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "fuzz/tree_walk.h"
#include "host/posix/path_walk.h"

namespace {

using kedra::ErrorClass;
using kedra::host::Reached;
using kedra::testing::Kind;
using kedra::testing::kNames;
using kedra::testing::kOwners;
using kedra::testing::kParts;
using kedra::testing::kRunner;
using kedra::testing::Node;
using kedra::testing::Tree;

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "path_walk_fuzz: %s\n", what);
  std::abort();
}

struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  std::uint8_t next() { return at < size ? data[at++] : 0; }
  bool done() const { return at >= size; }
};

void set_mode(Node* node, std::uint8_t bits) {
  node->sticky = (bits & 1) != 0;
  node->shared = (bits & 2) != 0;
  node->searchable = (bits & 4) == 0;
}

Tree tree_from(Input* in) {
  Tree tree;
  const int count = in->next() % 16;
  const std::uint8_t root = in->next();
  tree.nodes[0].owner = kOwners[root % 3];
  set_mode(&tree.nodes[0], static_cast<std::uint8_t>(root >> 2));
  for (int i = 0; i < count; ++i) {
    Node node;
    node.kind = static_cast<Kind>(in->next() % 3);
    std::vector<int> directories;
    for (std::size_t k = 0; k < tree.nodes.size(); ++k) {
      if (tree.nodes[k].kind == Kind::Directory) directories.push_back(static_cast<int>(k));
    }
    node.parent = directories[in->next() % directories.size()];
    node.name = kNames[in->next() % 4];
    node.owner = kOwners[in->next() % 3];
    const std::uint8_t mode = in->next();
    set_mode(&node, mode);
    if (node.kind == Kind::Link) {
      const std::uint8_t shape = in->next();
      if ((shape & 0x80) != 0) node.target = "/";
      for (int part = 0; part < shape % 5; ++part) {
        if (part > 0) node.target.push_back('/');
        node.target += kParts[in->next() % 7];
      }
    }
    if (tree.child(node.parent, node.name) < 0) tree.nodes.push_back(node);
  }
  return tree;
}

std::vector<std::string> split(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = path.front() == '/' ? 1 : 0;
  for (;;) {
    std::size_t slash = path.find('/', start);
    parts.push_back(path.substr(start, slash - start));
    if (slash == std::string::npos) return parts;
    start = slash + 1;
  }
}

struct ModelEnd {
  ErrorClass fault = ErrorClass::None;
  int directory = 0;
  std::string name;
  int node = -1;  // -1: no such file
  std::string path;
};

ModelEnd failed(ErrorClass fault) {
  ModelEnd end;
  end.fault = fault;
  return end;
}

// The rules read plainly: the parts still to walk in one list, a link's
// target put in front of what is left.
ModelEnd model(const Tree& tree, const std::string& path) {
  std::deque<std::string> left;
  for (const std::string& part : split(path)) left.push_back(part);
  int current = 0;
  int links = 0;
  auto here = [&] {
    return ModelEnd{ErrorClass::None, current, ".", current, tree.path_of(current)};
  };
  auto in_current = [&](const std::string& name, int node) {
    std::string full = tree.path_of(current);
    if (full.back() != '/') full.push_back('/');
    return ModelEnd{ErrorClass::None, current, name, node, full + name};
  };
  while (!left.empty()) {
    const std::string part = left.front();
    left.pop_front();
    const bool last = left.empty();
    if (part.empty() || part == ".") {
      if (last) return here();
      continue;
    }
    if (part == "..") {
      if (!tree.at(current).searchable) return failed(ErrorClass::PathFileAccessError);
      current = tree.at(current).parent;
      if (last) return here();
      continue;
    }
    if (!tree.at(current).searchable) return failed(ErrorClass::PathFileAccessError);
    const int found = tree.child(current, part);
    if (found < 0) {
      if (last) return in_current(part, -1);
      return failed(ErrorClass::PathNotFound);
    }
    const Node& node = tree.at(found);
    if (node.kind == Kind::Link) {
      if (++links > 40) return failed(ErrorClass::BadFileName);
      const Node& directory = tree.at(current);
      if (directory.sticky && directory.shared && node.owner != kRunner &&
          node.owner != directory.owner) {
        return failed(ErrorClass::PathFileAccessError);
      }
      if (node.target.empty()) return failed(ErrorClass::BadFileName);
      if (node.target.front() == '/') current = 0;
      std::vector<std::string> target = split(node.target);
      left.insert(left.begin(), target.begin(), target.end());
      continue;
    }
    if (last) return in_current(part, found);
    if (node.kind != Kind::Directory) return failed(ErrorClass::PathNotFound);
    current = found;
  }
  return here();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in{data, size};
  const Tree tree = tree_from(&in);
  std::string path = "/";
  for (int parts = 0; !in.done() && parts < 8; ++parts) {
    if (parts > 0) path.push_back('/');
    path += kParts[in.next() % 7];
  }

  Reached<int> end;
  const ErrorClass outcome = kedra::testing::walk_tree(tree, path, &end);

  const ModelEnd want = model(tree, path);
  if (outcome != want.fault) fault("a class other than the rules give");
  if (outcome != ErrorClass::None) return 0;
  if (end.stream >= 0) fault("a stream where the tree has none");
  if (end.name != want.name) fault("another name at the end");
  if (end.path != want.path) fault("another path at the end");
  if (end.exists != (want.node >= 0)) fault("a file found where there is none, or none found");
  if (end.exists && (!end.status || end.status->st_ino != static_cast<ino_t>(want.node))) {
    fault("another file at the end");
  }
  if (end.exists && S_ISLNK(end.status->st_mode)) fault("a link at the end");
  // A directory named alone is found in itself, under ".".
  if (end.directory != want.directory) fault("another directory at the end");
  return 0;
}
