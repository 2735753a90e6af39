// The new file that takes a names file's place: anonymous where the file
// system allows it, so that even a killed run leaves nothing behind;
// otherwise under a temporary name beside the destination, which it loses
// again whatever happens short of a kill.
#pragma once

#include <signal.h>

#include <optional>
#include <string>

namespace kedra::host {

// The signals by which a run may be ended from outside and that the program
// could catch wait while this is held, so that no such way out leaves a
// temporary file behind.
class ExitSignalsHeld {
 public:
  ExitSignalsHeld();
  ~ExitSignalsHeld();
  ExitSignalsHeld(const ExitSignalsHeld&) = delete;
  ExitSignalsHeld& operator=(const ExitSignalsHeld&) = delete;

 private:
  sigset_t before_;
};

// Each operation gives the host's error number, or 0.
class NewFile {
 public:
  // A file in the directory `directory` (a descriptor that outlives this);
  // `anonymous` false asks for a named one at once. Every name is made,
  // changed and removed relative to that descriptor.
  NewFile(int directory, bool anonymous) : directory_(directory), anonymous_(anonymous) {}
  ~NewFile() { drop(); }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  int create();
  int fd() const { return fd_; }
  // True when the file has no name and the host cannot give it one.
  bool cannot_be_named() const { return anonymous_ && unnamable_; }
  // Gives the file the name `name` in place of whatever has it; `existing`
  // says that something is expected to. The file is closed on the way, and
  // its close checked, before it takes the place.
  int install(const std::string& name, bool existing);
  // Closes the file; nothing once it is closed.
  int close();
  // Removes the file: it never had a name, or it loses the one it has.
  void drop();

 private:
  // Tries temporary names beside the destination until `take` succeeds
  // with one.
  template <class Take>
  int give_name(Take take);
  void lose_name();
  // Gives the anonymous file the name `name`, which must not exist yet.
  int link_anonymous(const std::string& name);

  int directory_;
  bool anonymous_;
  bool unnamable_ = false;
  std::string named_;  // the temporary name the file has; empty for none
  // Held while the file has a temporary name.
  std::optional<ExitSignalsHeld> held_;
  int fd_ = -1;
};

}  // namespace kedra::host
