// DOS file names: the name rules that turn what a user types into a full DOS
// path (C:\HOME\ANNA\LIST.TXT), the same on every host.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "errors/error_class.h"

namespace kedra::host {

struct DosPath {
  std::string dos_form;  // the full path in DOS form, as the limits count it
  // The host directory that the name's own parts are matched from, with its
  // host name kept exactly: the drive's root for a name from the root,
  // otherwise its current directory less the parts that ".." took away.
  std::string host_start;
  std::vector<std::string> parts;  // the parts the name itself gives, in DOS form
};

// `c` in capitals when it is one of a-z, otherwise as it is.
char to_capital(char c);

// `text` with a-z put into capitals and every other byte as it is: the case
// of DOS names.
std::string in_capitals(std::string_view text);

// Applies the name rules to `name` on a host with the one drive C:, whose
// root is "/", relative to the host working directory `host_cwd` (an
// absolute host path). Gives None or the class of the fault.
ErrorClass make_dos_path(std::string_view name, std::string_view host_cwd, DosPath* path);

// The drive letter that `name` begins with, in capitals, or 0 when it names
// none; `*rest` is the name after the drive.
char drive_of(std::string_view name, std::string_view* rest);
// Whether a name less its drive starts at the root rather than at the
// current directory.
bool starts_at_root(std::string_view rest);

// A drive's current directory as the host names it: `root` ("/" or "D:\")
// and below it `directory`, its parts split at `separator`. Not `known`
// when the host cannot give it (it was removed, say).
struct HostDirectory {
  std::string_view root;
  std::string_view directory;
  char separator = '/';
  bool known = true;
};

// The name rules for `rest`, a name less its drive letter, on `drive`; a
// relative name starts from `start`, which is looked at for nothing else.
ErrorClass make_dos_path_on(char drive, std::string_view rest, const HostDirectory& start,
                            DosPath* path);

}  // namespace kedra::host
