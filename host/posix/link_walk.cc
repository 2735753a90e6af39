#include "host/posix/link_walk.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string_view>

namespace kedra::host {
namespace {

constexpr int kMaxLinks = 40;  // as many as the host follows in one path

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
// /proc/self/fd/N, /proc/thread-self/fd/N or /proc/PID/fd/N with this
// process's own PID. -1 otherwise.
int stream_named(std::string_view path) {
  for (std::string_view prefix : {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/"}) {
    if (path.starts_with(prefix)) return stream_number(path.substr(prefix.size()));
  }
  if (!path.starts_with("/proc/")) return -1;
  const std::string own = "/proc/" + std::to_string(::getpid()) + "/fd/";
  return path.starts_with(own) ? stream_number(path.substr(own.size())) : -1;
}

// A link in a directory that is sticky and that anyone may write is followed
// only when it belongs to the runner or to the directory's owner: another
// user could have planted it there to make this run read or write a file of
// the runner's choosing.
ErrorClass may_follow(const std::string& link, const struct stat& link_status, FileUse use) {
  struct stat directory;
  if (::stat(directory_of(link).c_str(), &directory) != 0) return error_class_of(errno, use);
  constexpr mode_t kShared = S_ISVTX | S_IWOTH;
  if ((directory.st_mode & kShared) != kShared) return ErrorClass::None;
  if (link_status.st_uid == ::geteuid() || link_status.st_uid == directory.st_uid) {
    return ErrorClass::None;
  }
  return ErrorClass::PathFileAccessError;
}

}  // namespace

std::string directory_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

ErrorClass walk_links(std::string path, const std::optional<struct stat>& known, FileUse use,
                      WalkedFile* walked) {
  std::optional<struct stat> seen = known;
  for (int links = 0; links <= kMaxLinks; ++links) {
    if (int stream = stream_named(path); stream >= 0) {
      walked->path = path;
      walked->status.reset();
      walked->stream = stream;
      return ErrorClass::None;
    }
    struct stat info;
    if (seen) {
      info = *seen;
      seen.reset();
    } else if (::lstat(path.c_str(), &info) != 0) {
      // A new file, or a missing directory that the opener finds.
      if (errno != ENOENT) return error_class_of(errno, use);
      walked->path = path;
      walked->status.reset();
      walked->stream = -1;
      return ErrorClass::None;
    }
    if (!S_ISLNK(info.st_mode)) {
      walked->path = path;
      walked->status = info;
      walked->stream = -1;
      return ErrorClass::None;
    }
    if (ErrorClass refused = may_follow(path, info, use); refused != ErrorClass::None) {
      return refused;
    }
    std::string target(PATH_MAX, '\0');
    ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length < 0) return error_class_of(errno, use);
    if (length == 0 || static_cast<std::size_t>(length) == target.size()) {
      return ErrorClass::BadFileName;
    }
    target.resize(static_cast<std::size_t>(length));
    path = target.front() == '/' ? target : directory_of(path) + "/" + target;
  }
  return error_class_of(ELOOP, use);
}

}  // namespace kedra::host
