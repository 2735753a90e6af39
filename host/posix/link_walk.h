// Host names resolved one part at a time, each part opened relative to the
// descriptor of the directory before it, and symbolic links followed the way
// the host's own protection of shared directories does, so that the rule
// holds whatever the host is set to and whatever is renamed meanwhile.
#pragma once

#include <string>
#include <string_view>

#include "errors/error_class.h"
#include "host/file_use.h"
#include "host/posix/descriptor.h"
#include "host/posix/host_search.h"

namespace kedra::host {

// Every link met, whatever led to it, is judged by one rule: in a sticky
// directory that anyone may write, a link is followed only when it belongs
// to the runner or to the directory's owner, otherwise class 75. A link's
// target is resolved by the same walk, its parts as they are. At most 40
// links are followed in one walk; one more is class 64.
class PathWalk {
 public:
  explicit PathWalk(FileUse use) : use_(use) {}

  // Starts (again) at the host's root directory.
  ErrorClass start_at_root();
  // Goes into the directory `name` of the current one; anything else than a
  // directory there is class 76.
  ErrorClass enter(std::string_view name);
  // Ends at `name` in the current directory, following its links. A file
  // that does not exist is no failure: `found->exists` is false.
  ErrorClass finish(std::string_view name, FoundFile* found);
  // Ends at the current directory itself.
  ErrorClass finish_here(FoundFile* found);

  // The current directory, opened as a place.
  int directory() const { return directory_.get(); }

 private:
  ErrorClass resolve(std::string name, bool want_directory, FoundFile* found);
  ErrorClass follow(int link, const struct stat& link_status, std::string* last_part);
  ErrorClass go_up();
  ErrorClass may_follow(const struct stat& link_status) const;

  FileUse use_;
  Descriptor directory_;
  std::string path_;  // the current directory as a host path
  int links_ = 0;
};

}  // namespace kedra::host
