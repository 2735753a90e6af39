#include "host/posix/host_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <optional>

#include "host/file_report.h"
#include "host/posix/host_error.h"
#include "host/posix/posix_places.h"
#include "host/posix/uninterrupted.h"

namespace kedra::host {
namespace {

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (to_capital(a[i]) != to_capital(b[i])) return false;
  }
  return true;
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// Finds the entry of the directory `directory` that stands for the DOS part
// `part`: the same bytes first, otherwise the first in byte order of those
// equal to it when the case of a-z is ignored. `*entry` is left empty when
// none matches. `*exact` receives the status of an entry of the same bytes.
ErrorClass match_entry(const Descriptor& place, const std::string& part, std::string* entry,
                       std::optional<struct stat>* exact) {
  entry->clear();
  const int directory = place.get();
  struct stat info;
  if (uninterrupted(
          [&] { return ::fstatat(directory, part.c_str(), &info, AT_SYMLINK_NOFOLLOW); }) == 0) {
    *entry = part;
    *exact = info;
    return ErrorClass::None;
  }
  if (errno != ENOENT) return error_class_of(errno, FileUse::Searching);

  int fd =
      uninterrupted([&] { return ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return error_class_of(errno, FileUse::Searching);
  std::unique_ptr<DIR, DirCloser> listing(uninterrupted([&] { return ::fdopendir(fd); }));
  if (!listing) {
    const int failed = errno;
    ::close(fd);
    return error_class_of(failed, FileUse::Searching);
  }
  for (;;) {
    const dirent* item = uninterrupted([&] { return ::readdir(listing.get()); });
    if (item == nullptr) {
      if (errno != 0) return error_class_of(errno, FileUse::Searching);
      return ErrorClass::None;
    }
    std::string_view name = item->d_name;
    if (!equal_ignoring_case(name, part)) continue;
    if (entry->empty() || name < *entry) entry->assign(name);
  }
}

}  // namespace

ErrorClass find_host_file(const DosPath& path, FileUse use, FoundFile* file,
                          std::string_view working_directory) {
  PosixPlaces places;
  PathWalk walk(places, use);
  // The path tried, as the name leads to it, noted for what is told of a
  // failure, and only then: a name that is found costs no copy of it.
  std::string tried = path.host_start;
  // Notes the path tried, with `part` after it, where `fault` is a failure.
  auto failed_at = [&tried](ErrorClass fault, std::string_view part = {}) {
    if (fault != ErrorClass::None) note_host_path(tried + std::string(part));
    return fault;
  };
  ErrorClass started = path.host_start == working_directory
                           ? walk.start_at_working_directory(path.host_start)
                           : walk_host_parts(path.host_start, &walk);
  if (started != ErrorClass::None) return failed_at(started);
  // A name of a directory alone, such as C:\ : it exists, as a directory.
  if (path.parts.empty()) return failed_at(walk.finish_here(file));

  for (std::size_t i = 0;; ++i) {
    const std::string& part = path.parts[i];
    if (tried.back() != '/') tried.push_back('/');
    std::string entry;
    std::optional<struct stat> exact;
    if (ErrorClass fault = match_entry(walk.directory(), part, &entry, &exact);
        fault != ErrorClass::None) {
      return failed_at(fault, part);
    }
    // A last part that matches nothing is a new file, under its DOS form.
    // The search has just looked at it: the walk takes what it saw of an
    // entry of the same bytes, or of none at all, and looks again only at
    // an entry that matched ignoring case.
    if (i + 1 == path.parts.size()) {
      const std::optional<struct stat> none;
      const std::optional<struct stat>* seen = exact ? &exact : entry.empty() ? &none : nullptr;
      return failed_at(walk.finish(entry.empty() ? part : entry, file, seen), part);
    }
    if (entry.empty()) {
      note_host_error(ENOENT);
      return failed_at(ErrorClass::PathNotFound, part);
    }
    tried += entry;
    if (ErrorClass fault = walk.enter(entry); fault != ErrorClass::None) {
      return failed_at(fault);
    }
  }
}

}  // namespace kedra::host
