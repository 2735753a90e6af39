#include "host/posix/link_walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "host/posix/host_error.h"

namespace kedra::host {
namespace {

constexpr int kMaxLinks = 40;  // as many as the host follows in one path
constexpr int kPlace = O_PATH | O_NOFOLLOW | O_CLOEXEC;

// The stream number that `digits` spell, or -1.
int stream_number(std::string_view digits) {
  if (digits.empty() || digits.size() > 9) return -1;
  int number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    number = number * 10 + (c - '0');
  }
  return number;
}

// The number N when `path` names an open stream of this process: /dev/fd/N,
// /proc/self/fd/N, /proc/thread-self/fd/N, or what they lead to,
// /proc/PID/fd/N and /proc/PID/task/TID/fd/N with this process's own PID
// and thread. Another process's descriptors are links like any other.
// -1 otherwise.
int stream_named(std::string_view path) {
  for (std::string_view prefix : {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/"}) {
    if (path.starts_with(prefix)) return stream_number(path.substr(prefix.size()));
  }
  if (!path.starts_with("/proc/")) return -1;
  const std::string process = "/proc/" + std::to_string(::getpid());
  for (const std::string& own :
       {process + "/fd/", process + "/task/" + std::to_string(::gettid()) + "/fd/"}) {
    if (path.starts_with(own)) return stream_number(path.substr(own.size()));
  }
  return -1;
}

std::string joined(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (path.empty() || path.back() != '/') path.push_back('/');
  path.append(name);
  return path;
}

std::string parent_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

}  // namespace

ErrorClass PathWalk::start_at_root() {
  directory_.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!directory_.valid()) return error_class_of(errno, FileUse::Searching);
  path_ = "/";
  return ErrorClass::None;
}

ErrorClass PathWalk::enter(std::string_view name) {
  return resolve(std::string(name), true, nullptr);
}

ErrorClass PathWalk::finish(std::string_view name, FoundFile* found) {
  return resolve(std::string(name), false, found);
}

ErrorClass PathWalk::finish_here(FoundFile* found) {
  struct stat info;
  if (::fstat(directory_.get(), &info) != 0) return error_class_of(errno, use_);
  found->directory = std::move(directory_);
  found->name = ".";
  found->path = path_;
  found->exists = true;
  found->status = info;
  found->stream = -1;
  return ErrorClass::None;
}

ErrorClass PathWalk::go_up() {
  Descriptor parent(::openat(directory_.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!parent.valid()) return error_class_of(errno, FileUse::Searching);
  directory_ = std::move(parent);
  path_ = parent_of(path_);
  return ErrorClass::None;
}

// A link in a directory that is sticky and that anyone may write is followed
// only when it belongs to the runner or to the directory's owner: another
// user could have planted it there to make this run read or write a file of
// the runner's choosing. The directory judged is the one the link was found
// in, by its descriptor, not by a name that could lead elsewhere by now.
ErrorClass PathWalk::may_follow(const struct stat& link_status) const {
  struct stat directory;
  if (::fstat(directory_.get(), &directory) != 0) return error_class_of(errno, use_);
  constexpr mode_t kShared = S_ISVTX | S_IWOTH;
  if ((directory.st_mode & kShared) != kShared) return ErrorClass::None;
  if (link_status.st_uid == ::geteuid() || link_status.st_uid == directory.st_uid) {
    return ErrorClass::None;
  }
  return ErrorClass::PathFileAccessError;
}

// Follows the link `link`, found in the current directory: every part of its
// target but the last is entered, and `*last_part` is what is left to
// resolve, empty when the target ends in a directory.
ErrorClass PathWalk::follow(int link, const struct stat& link_status, std::string* last_part) {
  if (++links_ > kMaxLinks) return error_class_of(ELOOP, use_);
  if (ErrorClass refused = may_follow(link_status); refused != ErrorClass::None) return refused;
  std::string target(PATH_MAX, '\0');
  ssize_t length = ::readlinkat(link, "", target.data(), target.size());
  if (length < 0) return error_class_of(errno, use_);
  if (length == 0 || static_cast<std::size_t>(length) == target.size()) {
    return ErrorClass::BadFileName;
  }
  target.resize(static_cast<std::size_t>(length));
  if (target.front() == '/') {
    if (ErrorClass fault = start_at_root(); fault != ErrorClass::None) return fault;
  }
  std::size_t start = 0;
  for (std::size_t slash; (slash = target.find('/', start)) != std::string::npos;
       start = slash + 1) {
    if (slash == start) continue;
    if (ErrorClass fault = resolve(target.substr(start, slash - start), true, nullptr);
        fault != ErrorClass::None) {
      return fault;
    }
  }
  *last_part = target.substr(start);
  return ErrorClass::None;
}

// Resolves `name` in the current directory: into it when `want_directory`,
// otherwise to the file it stands for, described in `*found`.
ErrorClass PathWalk::resolve(std::string name, bool want_directory, FoundFile* found) {
  for (;;) {
    if (name == "..") {
      if (ErrorClass fault = go_up(); fault != ErrorClass::None) return fault;
      name.clear();
    }
    if (name.empty() || name == ".") {
      return want_directory ? ErrorClass::None : finish_here(found);
    }
    std::string path = joined(path_, name);
    if (!want_directory) {
      if (int stream = stream_named(path); stream >= 0) {
        found->directory = std::move(directory_);
        found->name = std::move(name);
        found->path = std::move(path);
        found->exists = true;
        found->status.reset();
        found->stream = stream;
        return ErrorClass::None;
      }
    }
    // Opened as a place, never followed: what the name is now is what is
    // judged, and what is entered.
    Descriptor entry(::openat(directory_.get(), name.c_str(), kPlace));
    if (!entry.valid()) {
      if (!want_directory && errno == ENOENT) {
        found->directory = std::move(directory_);
        found->name = std::move(name);
        found->path = std::move(path);
        found->exists = false;
        found->status.reset();
        found->stream = -1;
        return ErrorClass::None;
      }
      return error_class_of(errno, want_directory ? FileUse::Searching : use_);
    }
    struct stat info;
    if (::fstat(entry.get(), &info) != 0) return error_class_of(errno, use_);
    if (S_ISLNK(info.st_mode)) {
      if (ErrorClass fault = follow(entry.get(), info, &name); fault != ErrorClass::None) {
        return fault;
      }
      continue;
    }
    if (want_directory) {
      if (!S_ISDIR(info.st_mode)) return ErrorClass::PathNotFound;
      directory_ = std::move(entry);
      path_ = std::move(path);
      return ErrorClass::None;
    }
    found->directory = std::move(directory_);
    found->name = std::move(name);
    found->path = std::move(path);
    found->exists = true;
    found->status = info;
    found->stream = -1;
    return ErrorClass::None;
  }
}

}  // namespace kedra::host
