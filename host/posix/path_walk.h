// Host names resolved one part at a time, each part opened relative to the
// place of the directory before it, and symbolic links followed the way the
// host's own protection of shared directories does, so that the rule holds
// whatever the host is set to and whatever is renamed meanwhile.
//
// The walk is written over its host calls (`Places`, below), so that the
// rule can be checked over an in-memory tree as well as on the host.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "errors/error_class.h"
#include "host/file_report.h"
#include "host/file_use.h"
#include "host/posix/host_error.h"

namespace kedra::host {

// Where a walk ended. `Place` is the host's handle of a directory.
template <class Place>
struct Reached {
  // The directory that holds the file, opened as a place.
  Place directory{};
  // The file's name in it, never a link: the entry found, the name a new
  // file is to be made under, or the final name of a link's target. "." for
  // a directory named alone.
  std::string name;
  std::string path;  // the same as a host path, for what speaks of it
  bool exists = false;
  // What the host told of the file when the walk reached it; fresh for this
  // walk only. Nothing when it does not exist.
  std::optional<struct stat> status = std::nullopt;
  // The process's own open stream that the name stands for (/dev/fd/N,
  // /proc/self/fd/N and where they lead); -1 for none.
  int stream = -1;
};

// The number N when `path` names an open stream of the process `process`
// (its thread `thread`): /dev/fd/N, /proc/self/fd/N, /proc/thread-self/fd/N,
// or what they lead to, /proc/PID/fd/N and /proc/PID/task/TID/fd/N. Another
// process's descriptors are links like any other. -1 otherwise.
int stream_named(std::string_view path, pid_t process, pid_t thread);

// Every link met, whatever led to it, is judged by one rule: in a sticky
// directory that anyone may write, a link is followed only when it belongs
// to the runner or to the directory's owner, otherwise class 75. A link's
// target is resolved by the same walk, its parts as they are. At most 40
// links are followed in one walk; one more is class 64.
//
// `Places` gives, each as 0 or the host's error number:
//   root(Place*), working_directory(Place*) (for start_at_working_directory
//   only), entry(const Place& directory, const std::string& name, Place*)
//   (never following a link), entry_status(const Place& directory,
//   const std::string& name, struct stat*) (of the entry itself, a link
//   not followed), parent(const Place&, Place*), status(const Place&,
//   struct stat*), link_target(const Place& link, std::string*); and
//   runner(), process(), thread().
template <class Places>
class PathWalk {
 public:
  using Place = typename Places::Place;
  using End = Reached<Place>;

  PathWalk(Places& places, FileUse use) : places_(places), use_(use) {}

  // Starts (again) at the host's root directory.
  ErrorClass start_at_root() {
    if (int failed = places_.root(&directory_); failed != 0) {
      return error_class_of(failed, FileUse::Searching);
    }
    path_ = "/";
    return ErrorClass::None;
  }
  // Starts (again) at the process's working directory, whose host path is
  // `host_path`. It is opened where it is, not by its path: the process is
  // in it, so no name that was renamed or planted since leads there.
  ErrorClass start_at_working_directory(std::string_view host_path) {
    if (int failed = places_.working_directory(&directory_); failed != 0) {
      return error_class_of(failed, FileUse::Searching);
    }
    path_ = host_path;
    return ErrorClass::None;
  }
  // Goes into the directory `name` of the current one; anything else than a
  // directory there is class 76.
  ErrorClass enter(std::string_view name) { return resolve(std::string(name), true, nullptr); }
  // Ends at `name` in the current directory, following its links. A file
  // that does not exist is no failure: `end->exists` is false. `looked`,
  // where the caller has just looked at that very entry (a link not
  // followed), is what it found, and the entry is not looked at again.
  ErrorClass finish(std::string_view name, End* end, const struct stat* looked = nullptr) {
    return resolve(std::string(name), false, end, looked);
  }
  // Ends at the current directory itself.
  ErrorClass finish_here(End* end) {
    struct stat info;
    if (int failed = places_.status(directory_, &info); failed != 0) {
      return error_class_of(failed, use_);
    }
    end_at(end, ".", path_, info);
    return ErrorClass::None;
  }

  // The current directory.
  const Place& directory() const { return directory_; }

 private:
  static constexpr int kMaxLinks = 40;  // as many as the host follows in one path

  static std::string joined(const std::string& directory, std::string_view name) {
    std::string path = directory;
    if (path.back() != '/') path.push_back('/');
    path.append(name);
    return path;
  }

  void end_at(End* end, std::string name, std::string path, std::optional<struct stat> status,
              int stream = -1) {
    end->directory = std::move(directory_);
    end->name = std::move(name);
    end->path = std::move(path);
    end->exists = status.has_value() || stream >= 0;
    end->status = status;
    end->stream = stream;
  }

  ErrorClass go_up() {
    Place parent{};
    if (int failed = places_.parent(directory_, &parent); failed != 0) {
      return error_class_of(failed, FileUse::Searching);
    }
    directory_ = std::move(parent);
    const std::size_t slash = path_.rfind('/');
    path_ = slash == 0 || slash == std::string::npos ? "/" : path_.substr(0, slash);
    return ErrorClass::None;
  }

  // A link in a directory that is sticky and that anyone may write is
  // followed only when it belongs to the runner or to the directory's owner:
  // another user could have planted it there to make this run read or write
  // a file of the runner's choosing. The directory judged is the one the
  // link was found in, by its place, not by a name that could lead
  // elsewhere by now.
  ErrorClass may_follow(const struct stat& link_status) {
    struct stat directory;
    if (int failed = places_.status(directory_, &directory); failed != 0) {
      return error_class_of(failed, use_);
    }
    constexpr mode_t kShared = S_ISVTX | S_IWOTH;
    if ((directory.st_mode & kShared) != kShared) return ErrorClass::None;
    if (link_status.st_uid == places_.runner() || link_status.st_uid == directory.st_uid) {
      return ErrorClass::None;
    }
    note_reason(
        "a symbolic link in a sticky directory that anyone may write is followed only when it "
        "belongs to you or to the directory's owner");
    return ErrorClass::PathFileAccessError;
  }

  // Follows the link `link`, found in the current directory: every part of
  // its target but the last is entered, and `*last_part` is what is left to
  // resolve, empty when the target ends in a directory.
  ErrorClass follow(const Place& link, const struct stat& link_status, std::string* last_part) {
    if (++links_ > kMaxLinks) return error_class_of(ELOOP, use_);
    if (ErrorClass refused = may_follow(link_status); refused != ErrorClass::None) return refused;
    std::string target;
    if (int failed = places_.link_target(link, &target); failed != 0) {
      return error_class_of(failed, use_);
    }
    if (target.empty()) {
      note_reason("a symbolic link with an empty target");
      return ErrorClass::BadFileName;
    }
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

  // The program's own stream that `path` names, or -1; the process's ids
  // are asked for only where a name could hold them, under /proc.
  int own_stream(std::string_view path) {
    if (!path.starts_with("/proc/")) return stream_named(path, -1, -1);
    return stream_named(path, places_.process(), places_.thread());
  }

  // Resolves `name` in the current directory: into it when `want_directory`,
  // otherwise to the file it stands for, described in `*end`.
  ErrorClass resolve(std::string name, bool want_directory, End* end,
                     const struct stat* looked = nullptr) {
    for (;;) {
      if (name == "..") {
        if (ErrorClass fault = go_up(); fault != ErrorClass::None) return fault;
        name.clear();
      }
      if (name.empty() || name == ".") {
        return want_directory ? ErrorClass::None : finish_here(end);
      }
      std::string path = joined(path_, name);
      if (!want_directory) {
        if (int stream = own_stream(path); stream >= 0) {
          end_at(end, std::move(name), std::move(path), std::nullopt, stream);
          return ErrorClass::None;
        }
      }
      // A file at the end is looked at where it is; only a link is opened,
      // so that the link judged is the link followed.
      if (!want_directory) {
        struct stat info;
        int failed = 0;
        if (looked != nullptr) {
          info = *std::exchange(looked, nullptr);  // of the name first given only
        } else {
          failed = places_.entry_status(directory_, name, &info);
        }
        if (failed != 0) {
          if (failed != ENOENT) return error_class_of(failed, use_);
          end_at(end, std::move(name), std::move(path), std::nullopt);
          return ErrorClass::None;
        }
        if (!S_ISLNK(info.st_mode)) {
          end_at(end, std::move(name), std::move(path), info);
          return ErrorClass::None;
        }
      }
      // Opened as a place, never followed: what the name is now is what is
      // judged, and what is entered.
      Place entry{};
      if (int failed = places_.entry(directory_, name, &entry); failed != 0) {
        if (!want_directory && failed == ENOENT) {
          end_at(end, std::move(name), std::move(path), std::nullopt);
          return ErrorClass::None;
        }
        return error_class_of(failed, want_directory ? FileUse::Searching : use_);
      }
      struct stat info;
      if (int failed = places_.status(entry, &info); failed != 0) {
        return error_class_of(failed, use_);
      }
      if (S_ISLNK(info.st_mode)) {
        if (ErrorClass fault = follow(entry, info, &name); fault != ErrorClass::None) {
          return fault;
        }
        continue;
      }
      if (!want_directory) {
        end_at(end, std::move(name), std::move(path), info);
        return ErrorClass::None;
      }
      if (!S_ISDIR(info.st_mode)) {
        note_host_error(ENOTDIR);
        return ErrorClass::PathNotFound;
      }
      directory_ = std::move(entry);
      path_ = std::move(path);
      return ErrorClass::None;
    }
  }

  Places& places_;
  FileUse use_;
  Place directory_{};
  std::string path_ = "/";  // the current directory as a host path
  int links_ = 0;
};

// Walks to the absolute host path `host_path`, every part taken as it is;
// with `last`, the last part is left there for the caller instead.
template <class Places>
ErrorClass walk_host_parts(std::string_view host_path, PathWalk<Places>* walk,
                           std::string_view* last = nullptr) {
  if (ErrorClass fault = walk->start_at_root(); fault != ErrorClass::None) return fault;
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = host_path.find('/', start);
    std::string_view part = host_path.substr(start, slash - start);
    if (slash == std::string_view::npos && last != nullptr) {
      *last = part;
      return ErrorClass::None;
    }
    if (!part.empty()) {
      if (ErrorClass fault = walk->enter(part); fault != ErrorClass::None) return fault;
    }
    if (slash == std::string_view::npos) return ErrorClass::None;
    start = slash + 1;
  }
}

}  // namespace kedra::host
