#include "host/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "host/posix/host_error.h"
#include "host/posix/link_walk.h"

namespace kedra::host {
namespace {

// The longest full path, drive and working directory included.
constexpr std::size_t kMaxPathLength = 129;
// A part without a point gets one before its ninth character.
constexpr std::size_t kBaseNameLength = 8;

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char to_capital(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool is_forbidden_in_name(char c) {
  auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20 || byte >= 0x7F) return true;
  switch (c) {
    case '*':
    case '?':
    case '"':
    case '+':
    case ',':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '[':
    case ']':
    case '|':
      return true;
    default:
      return false;
  }
}

// One part that the name itself gives, in DOS form: capitals, and the point
// before a ninth character when the part has none by then.
ErrorClass shape_part(std::string_view raw, std::string* part) {
  part->clear();
  bool has_point = false;
  for (char c : raw) {
    if (is_forbidden_in_name(c)) return ErrorClass::BadFileName;
    if (c == '.') {
      if (has_point) return ErrorClass::BadFileName;
      has_point = true;
    } else if (!has_point && part->size() == kBaseNameLength) {
      part->push_back('.');
      has_point = true;
    }
    part->push_back(to_capital(c));
  }
  return ErrorClass::None;
}

// The pieces of `text` between separators; empty pieces are left out, as the
// host leaves them out.
template <class IsSeparator>
std::vector<std::string_view> split(std::string_view text, IsSeparator is_sep) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || is_sep(text[i])) {
      if (i > start) pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return pieces;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (to_capital(a[i]) != to_capital(b[i])) return false;
  }
  return true;
}

std::string join_host(const std::string& dir, std::string_view entry) {
  std::string path = dir;
  if (path.empty() || path.back() != '/') path.push_back('/');
  path.append(entry);
  return path;
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// Finds the entry of `dir` that stands for the DOS part `part`: the same
// bytes first, otherwise the first in byte order of those equal to it when
// the case of a-z is ignored. `*entry` is left empty when none matches;
// `*status` holds the lstat(2) of an entry of the same bytes.
ErrorClass match_entry(const std::string& dir, const std::string& part, std::string* entry,
                       std::optional<struct stat>* status) {
  entry->clear();
  status->reset();
  struct stat info;
  if (lstat(join_host(dir, part).c_str(), &info) == 0) {
    *entry = part;
    *status = info;
    return ErrorClass::None;
  }
  if (errno != ENOENT) return error_class_of(errno, FileUse::Searching);

  std::unique_ptr<DIR, DirCloser> listing(opendir(dir.c_str()));
  if (!listing) return error_class_of(errno, FileUse::Searching);
  for (;;) {
    errno = 0;
    const dirent* item = readdir(listing.get());
    if (item == nullptr) {
      if (errno != 0) return error_class_of(errno, FileUse::Searching);
      return ErrorClass::None;
    }
    std::string_view name = item->d_name;
    if (!equal_ignoring_case(name, part)) continue;
    if (entry->empty() || name < *entry) entry->assign(name);
  }
}

ErrorClass require_directory(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return error_class_of(errno, FileUse::Searching);
  return S_ISDIR(info.st_mode) ? ErrorClass::None : ErrorClass::PathNotFound;
}

}  // namespace

std::string in_capitals(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = to_capital(c);
  return result;
}

ErrorClass make_dos_path(std::string_view name, std::string_view host_cwd, DosPath* path) {
  if (name.empty()) return ErrorClass::BadFileNameOrNumber;

  std::string_view rest = name;
  if (rest.size() >= 2 && rest[1] == ':' && is_ascii_letter(rest[0])) {
    // One drive only: C:, whose root is the host's root.
    if (to_capital(rest[0]) != 'C') return ErrorClass::DeviceUnavailable;
    rest.remove_prefix(2);
  }

  // The working directory's parts keep their host names; those that the name
  // gives are in DOS form. ".." may take away parts of either kind.
  std::vector<std::string> host_parts;
  const bool from_root = !rest.empty() && is_separator(rest.front());
  if (!from_root) {
    if (host_cwd.empty() || host_cwd.front() != '/') return ErrorClass::PathNotFound;
    for (std::string_view piece : split(host_cwd, [](char c) { return c == '/'; })) {
      host_parts.emplace_back(piece);
    }
  }

  std::vector<std::string> own_parts;
  for (std::string_view piece : split(rest, is_separator)) {
    if (piece == ".") continue;
    if (piece == "..") {
      if (!own_parts.empty()) {
        own_parts.pop_back();
      } else if (!host_parts.empty()) {
        host_parts.pop_back();
      } else {
        return ErrorClass::BadFileName;  // above the root
      }
      continue;
    }
    std::string part;
    if (ErrorClass fault = shape_part(piece, &part); fault != ErrorClass::None) return fault;
    own_parts.push_back(std::move(part));
  }

  std::string dos_form = "C:";
  std::string host_start;
  for (const std::string& part : host_parts) {
    dos_form += '\\';
    dos_form += in_capitals(part);
    host_start += '/';
    host_start += part;
  }
  for (const std::string& part : own_parts) {
    dos_form += '\\';
    dos_form += part;
  }
  if (host_parts.empty() && own_parts.empty()) dos_form += '\\';
  if (host_start.empty()) host_start.push_back('/');
  if (dos_form.size() > kMaxPathLength) return ErrorClass::BadFileName;

  path->dos_form = std::move(dos_form);
  path->host_start = std::move(host_start);
  path->parts = std::move(own_parts);
  return ErrorClass::None;
}

ErrorClass find_host_file(const DosPath& path, FoundFile* file) {
  std::string current = path.host_start;
  // A start or a part on the way that is no directory fails the look for
  // the next part inside it (ENOTDIR, ENOENT: class 76), so a directory is
  // looked at apart only where nothing else tells what it is.
  if (path.parts.empty()) {
    if (ErrorClass fault = require_directory(current); fault != ErrorClass::None) return fault;
  }

  for (std::size_t i = 0; i < path.parts.size(); ++i) {
    const std::string& part = path.parts[i];
    std::string entry;
    std::optional<struct stat> status;
    if (ErrorClass fault = match_entry(current, part, &entry, &status); fault != ErrorClass::None) {
      return fault;
    }
    const bool last = i + 1 == path.parts.size();
    if (last) {
      file->exists = !entry.empty();
      file->path = join_host(current, file->exists ? entry : part);
      file->status = status;
      return ErrorClass::None;
    }
    if (entry.empty()) return ErrorClass::PathNotFound;
    current = join_host(current, entry);
    if (status && S_ISDIR(status->st_mode)) continue;
    if (status && S_ISLNK(status->st_mode)) {
      // A link on the way is followed here, under the same rule as the
      // link to a file; the search goes on in the directory it leads to.
      WalkedFile walked;
      if (ErrorClass fault = walk_links(current, status, FileUse::Searching, &walked);
          fault != ErrorClass::None) {
        return fault;
      }
      if (!walked.status) return ErrorClass::PathNotFound;
      current = walked.path;
      if (S_ISDIR(walked.status->st_mode)) continue;
    }
    if (ErrorClass fault = require_directory(current); fault != ErrorClass::None) return fault;
  }

  // A name of a directory alone, such as C:\ : it exists, as a directory.
  file->path = current;
  file->exists = true;
  file->status.reset();
  return ErrorClass::None;
}

}  // namespace kedra::host
