// The path walk over an in-memory tree: the link rule for every owner and
// kind of directory, links on the way, at the end and inside a target, the
// chain limit, the process's own streams, and the class of every host call
// that fails, each where it is made. No superuser is needed to give a link
// away here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/posix/path_walk.h"
#include "support/error_number.h"
#include "support/tree_places.h"
#include "support/walk_host_path.h"

namespace kedra::host {
namespace {

using testing::Call;
using testing::Kind;
using testing::kRunner;
using testing::Node;
using testing::Tree;
using testing::TreePlaces;

constexpr uid_t kOther = 2000;  // a user who is neither the runner nor root

Node directory(uid_t owner, bool sticky, bool shared) {
  Node node;
  node.owner = owner;
  node.sticky = sticky;
  node.shared = shared;
  return node;
}
Node file() {
  Node node;
  node.kind = Kind::File;
  return node;
}
Node link(std::string target, uid_t owner) {
  Node node;
  node.kind = Kind::Link;
  node.target = std::move(target);
  node.owner = owner;
  return node;
}

// /home/private/file and its neighbours; /tmp, sticky and shared, owned by
// root; /others, the same but owned by kOther; /open, shared only; /sticky,
// sticky only; each with links owned by one user or another.
Tree example_tree() {
  Tree tree;
  const int home = tree.add(0, "home");
  const int secret = tree.add(home, "private");
  tree.add(secret, "file", file());
  tree.add(secret, "back", link("../private/file", kOther));
  tree.add(home, "file.txt", file());
  tree.add(home, "empty", link("", kRunner));
  tree.add(home, "to-dir", link("/home/private/", kRunner));
  Node closed = directory(0, false, false);
  closed.searchable = false;
  tree.add(tree.add(home, "closed", closed), "x", file());

  const int tmp = tree.add(0, "tmp", directory(0, true, true));
  tree.add(tmp, "planted", link("/home/private/file", kOther));
  tree.add(tmp, "mine", link("/home/private/file", kRunner));
  tree.add(tmp, "dir", link("/home/private", kOther));
  tree.add(tmp, "through", link("dir/file", kRunner));
  tree.add(tmp, "up", link("../home/private/file", kOther));
  tree.add(tmp, "myup", link("../home/private/file", kRunner));
  tree.add(tmp, "roots", link("/home/private/file", 0));
  const int others = tree.add(0, "others", directory(kOther, true, true));
  tree.add(others, "owners", link("/home/private/file", kOther));
  tree.add(others, "runners", link("/home/private/file", kRunner));
  tree.add(others, "roots", link("/home/private/file", 0));
  tree.add(others, "inner", link("/tmp/planted", kOther));
  const int open = tree.add(0, "open", directory(0, false, true));
  tree.add(open, "planted", link("/home/private/file", kOther));
  const int sticky = tree.add(0, "sticky", directory(0, true, false));
  tree.add(sticky, "planted", link("/home/private/file", kOther));

  // /chain/L0 -> L1 -> ... -> L40 -> /home/file.txt: L1 is 40 links from it.
  const int chain = tree.add(0, "chain");
  for (int i = 0; i < 40; ++i) {
    tree.add(chain, "L" + std::to_string(i), link("L" + std::to_string(i + 1), kRunner));
  }
  tree.add(chain, "L40", link("/home/private", kRunner));
  tree.add(tree.add(0, "dev"), "fd");
  // /proc as the host has it for the process 4242 and its thread 4243.
  const int proc = tree.add(0, "proc");
  const int process = tree.add(proc, "4242");
  tree.add(process, "fd");
  const int tasks = tree.add(process, "task");
  tree.add(tree.add(tasks, "4243"), "fd");
  tree.add(tree.add(tasks, "4242"), "fd");
  tree.add(tree.add(proc, "4241"), "fd");
  tree.add(proc, "self", link("4242", 0));
  tree.add(proc, "thread-self", link("4242/task/4243", 0));
  return tree;
}

// Where `path` led in `places`' tree: the path reached, "-" and it for no
// file yet, "#N" for the own stream N, or "!" and the class of the failure.
// What the walk hands over is checked against the tree on the way: a file
// found is the node at the path it gives.
std::string walk_to(TreePlaces& places, const std::string& path,
                    FileUse use = FileUse::OpeningForWriting) {
  PathWalk walk(places, use);
  Reached<int> end;
  const ErrorClass fault = testing::walk_host_path(&walk, path, &end);
  if (fault != ErrorClass::None) return "!" + std::to_string(error_number(fault));
  if (end.stream >= 0) return "#" + std::to_string(end.stream);
  const Tree& tree = places.tree;
  const std::string folder = tree.path_of(end.directory);
  if (end.name == ".") {
    EXPECT_EQ(end.path, folder);
  } else {
    EXPECT_EQ(end.path, folder + (folder == "/" ? "" : "/") + end.name);
  }
  const int node = end.name == "." ? end.directory : tree.child(end.directory, end.name);
  if (end.exists) {
    EXPECT_GE(node, 0) << path;
    EXPECT_TRUE(end.status && end.status->st_ino == static_cast<ino_t>(node)) << path;
    EXPECT_NE(tree.at(node).kind, Kind::Link) << path;
  }
  return (end.exists ? "" : "-") + end.path;
}

struct Row {
  std::string path;
  std::string want;
};

void expect_walks(TreePlaces& places, const std::vector<Row>& rows) {
  for (const Row& row : rows) EXPECT_EQ(walk_to(places, row.path), row.want) << row.path;
}

TEST(PathWalkTree, EveryLinkMetIsJudgedByItsDirectoryAndItsOwner) {
  const Tree tree = example_tree();
  TreePlaces places{tree};
  expect_walks(places, {
                           {"/tmp/planted", "!75"},  // another's link in root's shared folder
                           {"/tmp/mine", "/home/private/file"},
                           {"/tmp/roots", "/home/private/file"},  // the directory's owner's
                           {"/tmp/dir/file", "!75"},              // on the way
                           {"/tmp/through", "!75"},               // inside a link's target
                           {"/tmp/up", "!75"},
                           {"/tmp/myup", "/home/private/file"},
                           {"/others/owners", "/home/private/file"},
                           {"/others/runners", "/home/private/file"},
                           {"/others/roots", "!75"},
                           {"/others/inner", "!75"},  // an allowed link to a planted one
                           {"/open/planted", "/home/private/file"},    // not sticky
                           {"/sticky/planted", "/home/private/file"},  // not shared
                           {"/home/private/back", "/home/private/file"},
                       });
}

TEST(PathWalkTree, NamesEndWhereTheirLastPartLeads) {
  const Tree tree = example_tree();
  TreePlaces places{tree};
  expect_walks(places, {
                           {"/", "/"},
                           {"/home/", "/home"},
                           {"/home/.", "/home"},
                           {"/home/..", "/"},
                           {"/home/private/../file.txt", "/home/file.txt"},
                           {"/home/new", "-/home/new"},
                           {"/home/to-dir", "/home/private"},
                           {"/home/to-dir/file", "/home/private/file"},
                           {"/home/empty", "!64"},
                           {"/home/empty/x", "!64"},
                           {"/home/missing/x", "!76"},
                           {"/home/file.txt/x", "!76"},
                           {"/home/file.txt/.", "!76"},
                           {"/home/file.txt/..", "!76"},
                           {"/home/closed/x", "!75"},
                           {"/chain/L1", "/home/private"},
                           {"/chain/L1/file", "/home/private/file"},
                           {"/chain/L0", "!64"},
                           {"/chain/L0/file", "!64"},
                       });
}

// The process's own streams by every name the host gives them; anything
// else under /dev/fd is an entry like any other, and another process's or
// thread's descriptors are not the program's own.
TEST(PathWalkTree, TheProcessesOwnStreams) {
  const Tree tree = example_tree();
  TreePlaces places{tree};
  expect_walks(places, {
                           {"/dev/fd/0", "#0"},
                           {"/dev/fd/12", "#12"},
                           {"/dev/fd/123456789", "#123456789"},
                           {"/dev/fd/1234567890", "-/dev/fd/1234567890"},
                           {"/dev/fd/1a", "-/dev/fd/1a"},
                           {"/dev/fd/-1", "-/dev/fd/-1"},
                           {"/proc/self/fd/2", "#2"},
                           {"/proc/thread-self/fd/1", "#1"},
                           {"/proc/4242/fd/5", "#5"},
                           {"/proc/4242/task/4243/fd/6", "#6"},
                           {"/proc/4242/task/4242/fd/6", "-/proc/4242/task/4242/fd/6"},
                           {"/proc/4241/fd/5", "-/proc/4241/fd/5"},
                           {"/proc/42420/fd/5", "!76"},
                       });
}

// Each host call failing: a directory on the way is searched for (the class
// of a search), the file at the end is what the caller uses it for. Opening
// for reading is what tells the two apart: an error no row names is 53
// there, 76 in a search. An entry that vanishes between the look and the
// open is a file that does not exist.
TEST(PathWalkTree, AFailedHostCallHasTheClassOfWhatItWasFor) {
  const Tree tree = example_tree();
  struct Case {
    Call call;
    const char* name;  // where it fails, nullptr for everywhere
    int error;
    std::string path;
    std::string want;
  } cases[] = {
      {Call::Root, nullptr, EOVERFLOW, "/home/file.txt", "!76"},
      {Call::Root, nullptr, EIO, "/home/file.txt", "!57"},
      {Call::Entry, "home", EOVERFLOW, "/home/file.txt", "!76"},
      {Call::Entry, "home", ENOENT, "/home/file.txt", "!76"},
      {Call::Entry, "home", EMFILE, "/home/file.txt", "!67"},
      {Call::Entry, "home", ENOMEM, "/home/file.txt", "!7"},
      {Call::Entry, "mine", EOVERFLOW, "/tmp/mine", "!53"},
      {Call::Entry, "mine", ENOENT, "/tmp/mine", "-/tmp/mine"},
      {Call::Entry, "mine", ELOOP, "/tmp/mine", "!64"},
      {Call::EntryStatus, "file.txt", EOVERFLOW, "/home/file.txt", "!53"},
      {Call::EntryStatus, "file.txt", ENOENT, "/home/file.txt", "-/home/file.txt"},
      {Call::EntryStatus, "file.txt", EACCES, "/home/file.txt", "!75"},
      {Call::EntryStatus, "file.txt", EIO, "/home/file.txt", "!57"},
      {Call::EntryStatus, "file.txt", ENAMETOOLONG, "/home/file.txt", "!64"},
      {Call::EntryStatus, "file.txt", ENOMEM, "/home/file.txt", "!7"},
      {Call::EntryStatus, "file.txt", EMFILE, "/home/file.txt", "!53"},
      {Call::Status, "home", EOVERFLOW, "/home/file.txt", "!53"},
      {Call::Status, "home", EIO, "/home/file.txt", "!57"},
      {Call::Status, "", EOVERFLOW, "/", "!53"},
      {Call::Status, "tmp", EOVERFLOW, "/tmp/mine", "!53"},
      {Call::Status, "mine", EOVERFLOW, "/tmp/mine", "!53"},
      {Call::Parent, nullptr, EOVERFLOW, "/home/..", "!76"},
      {Call::Parent, nullptr, EIO, "/home/../file", "!57"},
      {Call::LinkTarget, "mine", EOVERFLOW, "/tmp/mine", "!53"},
      {Call::LinkTarget, "mine", ENAMETOOLONG, "/tmp/mine", "!64"},
      {Call::LinkTarget, "to-dir", EOVERFLOW, "/home/to-dir/file", "!53"},
  };
  for (const Case& c : cases) {
    TreePlaces places{tree};
    places.failures.push_back(
        {c.call, c.error, c.name ? std::optional<std::string>(c.name) : std::nullopt});
    EXPECT_EQ(walk_to(places, c.path, FileUse::OpeningForReading), c.want)
        << c.path << " with call " << static_cast<int>(c.call) << " failing with errno " << c.error;
  }
}

TEST(PathWalkTree, TheWorkingDirectoryIsOpenedWhereItIs) {
  const Tree tree = example_tree();
  TreePlaces places{tree};
  places.working = tree.child(tree.child(0, "home"), "private");
  PathWalk walk(places, FileUse::OpeningForReading);
  ASSERT_EQ(walk.start_at_working_directory("/anywhere"), ErrorClass::None);
  Reached<int> end;
  ASSERT_EQ(walk.finish("file", &end), ErrorClass::None);
  EXPECT_EQ(end.path, "/anywhere/file");
  EXPECT_EQ(end.directory, places.working);

  places.failures.push_back({Call::WorkingDirectory, EOVERFLOW});
  PathWalk failing(places, FileUse::OpeningForReading);
  EXPECT_EQ(failing.start_at_working_directory("/anywhere"), ErrorClass::PathNotFound);
}

}  // namespace
}  // namespace kedra::host
