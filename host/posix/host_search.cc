#include "host/posix/host_search.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "host/posix/host_error.h"
#include "host/posix/link_walk.h"

namespace kedra::host {
namespace {

char to_capital(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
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
