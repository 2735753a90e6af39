// The new file that takes a names file's place: anonymous where the file
// system allows it, so that even a killed run leaves nothing behind;
// otherwise under a temporary name beside the destination, which it loses
// again whatever happens short of a kill.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

#include "errors/error_class.h"
#include "host/posix/signal_dispositions.h"

namespace kedra::host {

// The outcome of a step of putting a new file in the destination's place.
struct NewFileStep {
  ErrorClass failure = ErrorClass::None;
  // The directory takes no new file, or the new file cannot take the
  // destination's place (no write permission, a sticky directory, a
  // bind-mounted file): nothing changed, and an existing destination may
  // still be written in place.
  bool write_in_place = false;
  bool done() const { return failure == ErrorClass::None && !write_in_place; }
};

class NewFile {
 public:
  // A file in the directory `directory` (a descriptor that outlives this);
  // `anonymous` false asks for a named one at once. Every name is made,
  // changed and removed relative to that descriptor. `existing` says that
  // the destination exists, so that a refusal of the directory leaves it to
  // be written in place.
  NewFile(int directory, bool anonymous, bool existing)
      : directory_(directory), anonymous_(anonymous), existing_(existing) {}
  ~NewFile() { drop(); }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Opens the file and learns what it is.
  NewFileStep create();
  int fd() const { return fd_; }
  // What fstat(2) told of the file when it was created.
  const struct stat& status() const { return status_; }
  // True when the file has no name and the host cannot give it one.
  bool cannot_be_named() const { return anonymous_ && unnamable_; }
  // Gives the file the name `name` in place of whatever has it. The file is
  // closed on the way, and its close checked, before it takes the place.
  NewFileStep install(const std::string& name);
  // Closes the file; nothing once it is closed.
  ErrorClass close();
  // Removes the file: it never had a name, or it loses the one it has.
  void drop();

 private:
  NewFileStep open();
  // True when `name` in the directory now holds this file itself; errno
  // stays as it was.
  bool is_named(const std::string& name) const;
  // The step that the host's refusal `error` ends: a failure, or a write in
  // place where the destination exists and only its directory refused.
  NewFileStep failure_or_in_place(int error) const;
  // Tries temporary names beside the destination until `take` succeeds
  // with one; the host's error number, or 0.
  template <class Take>
  int give_name(Take take);
  void lose_name();
  // Gives the anonymous file the name `name`, which must not exist yet; the
  // host's error number, or 0.
  int link_anonymous(const std::string& name);

  int directory_;
  bool anonymous_;
  bool existing_;
  bool unnamable_ = false;
  std::string named_;  // the temporary name the file has; empty for none
  // Held while the file has a temporary name.
  std::optional<ExitSignalsHeld> held_;
  int fd_ = -1;
  struct stat status_ {};
};

}  // namespace kedra::host
