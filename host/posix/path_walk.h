// Host names resolved one part at a time, each part opened relative to the
// place of the directory before it, and symbolic links followed the way the
// host's own protection of shared directories does, so that the rule holds
// whatever the host is set to and whatever is renamed meanwhile.
//
// The walk is written over its host calls (the concept `Places`, below), so
// that the rule can be checked over an in-memory tree as well as on the host.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <concepts>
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

// The host calls the walk is made of, each giving 0 or the host's error
// number: the root and the working directory opened as places; an entry of
// a directory opened as a place, or its status, never following a link;
// a directory's parent; a place's status; the target of a link opened as a
// place; and the runner's user, process and thread ids.
template <class P>
concept Places = requires(P places, typename P::Place* place, const typename P::Place& at,
                          const std::string& name, struct stat* info, std::string* target) {
  { places.root(place) } -> std::same_as<int>;
  { places.working_directory(place) } -> std::same_as<int>;
  { places.entry(at, name, place) } -> std::same_as<int>;
  { places.entry_status(at, name, info) } -> std::same_as<int>;
  { places.parent(at, place) } -> std::same_as<int>;
  { places.status(at, info) } -> std::same_as<int>;
  { places.link_target(at, target) } -> std::same_as<int>;
  { places.runner() } -> std::convertible_to<uid_t>;
  { places.process() } -> std::convertible_to<pid_t>;
  { places.thread() } -> std::convertible_to<pid_t>;
};

// Every link met, whatever led to it, is judged by one rule: in a sticky
// directory that anyone may write, a link is followed only when it belongs
// to the runner or to the directory's owner, otherwise class 75. A link's
// target is resolved by the same walk, its parts as they are. At most 40
// links are followed in one walk; one more is class 64.
template <Places P>
class PathWalk {
 public:
  using Place = typename P::Place;
  using End = Reached<Place>;

  PathWalk(P& places, FileUse use) : places_(places), use_(use) {}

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
  // that does not exist is no failure: `end->exists` is false. `seen`,
  // where given, is what a look at `name` in the current directory has
  // just found (its status, or nothing for no such entry), which the walk
  // then takes instead of looking again.
  ErrorClass finish(std::string_view name, End* end,
                    const std::optional<struct stat>* seen = nullptr) {
    return resolve(std::string(name), false, end, seen);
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

  // The program's own stream that `path` names, or -1. Only a path in
  // /dev or /proc can name one: the ids, a host call each, are asked for
  // those alone.
  int own_stream(std::string_view path) {
    if (!path.starts_with("/dev/") && !path.starts_with("/proc/")) return -1;
    return stream_named(path, places_.process(), places_.thread());
  }

  // Resolves `name` in the current directory: into it when `want_directory`,
  // otherwise to the file it stands for, described in `*end`; `seen` as
  // for finish().
  ErrorClass resolve(std::string name, bool want_directory, End* end,
                     const std::optional<struct stat>* seen = nullptr) {
    for (;; seen = nullptr) {  // what was seen is of the first name alone
      if (name == "..") {
        if (ErrorClass fault = go_up(); fault != ErrorClass::None) return fault;
        name.clear();
      }
      if (name.empty() || name == ".") {
        return want_directory ? ErrorClass::None : finish_here(end);
      }
      std::string path = joined(path_, name);
      if (!want_directory) {
        if (std::optional<ErrorClass> ended = end_at_sight(name, path, end, seen)) return *ended;
      }
      if (std::optional<ErrorClass> settled =
              open_part(&name, std::move(path), want_directory, end)) {
        return *settled;
      }
    }
  }

  // The look at the end of the name: a file there is looked at where it is,
  // and the walk ends at it, or at no file. Nothing when it is a link, which
  // is then opened, so that the link judged is the link followed.
  std::optional<ErrorClass> end_at_sight(std::string& name, std::string& path, End* end,
                                         const std::optional<struct stat>* seen) {
    if (int stream = own_stream(path); stream >= 0) {
      end_at(end, std::move(name), std::move(path), std::nullopt, stream);
      return ErrorClass::None;
    }
    std::optional<struct stat> status;
    if (seen != nullptr) {
      status = *seen;
    } else if (struct stat info; int failed = places_.entry_status(directory_, name, &info)) {
      if (failed != ENOENT) return error_class_of(failed, use_);
    } else {
      status = info;
    }
    if (status && S_ISLNK(status->st_mode)) return std::nullopt;
    end_at(end, std::move(name), std::move(path), status);
    return ErrorClass::None;
  }

  // Opens the part `*name` as a place, never following it, so that what the
  // name is now is what is judged and what is entered: into a directory when
  // `want_directory`, otherwise the walk ends at it. Nothing where it was a
  // link that was followed: `*name` is then what is left of its target.
  std::optional<ErrorClass> open_part(std::string* name, std::string path, bool want_directory,
                                      End* end) {
    Place entry{};
    if (int failed = places_.entry(directory_, *name, &entry); failed != 0) {
      if (!want_directory && failed == ENOENT) {
        end_at(end, std::move(*name), std::move(path), std::nullopt);
        return ErrorClass::None;
      }
      return error_class_of(failed, want_directory ? FileUse::Searching : use_);
    }
    struct stat info;
    if (int failed = places_.status(entry, &info); failed != 0) {
      return error_class_of(failed, use_);
    }
    if (S_ISLNK(info.st_mode)) {
      if (ErrorClass fault = follow(entry, info, name); fault != ErrorClass::None) return fault;
      return std::nullopt;
    }
    if (!want_directory) {
      end_at(end, std::move(*name), std::move(path), info);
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

  P& places_;
  FileUse use_;
  Place directory_{};
  std::string path_ = "/";  // the current directory as a host path
  int links_ = 0;
};

// Walks into the absolute host path `host_path` of a directory, every part
// taken as it is.
template <Places P>
ErrorClass walk_host_parts(std::string_view host_path, PathWalk<P>* walk) {
  if (ErrorClass fault = walk->start_at_root(); fault != ErrorClass::None) return fault;
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = host_path.find('/', start);
    std::string_view part = host_path.substr(start, slash - start);
    if (!part.empty()) {
      if (ErrorClass fault = walk->enter(part); fault != ErrorClass::None) return fault;
    }
    if (slash == std::string_view::npos) return ErrorClass::None;
    start = slash + 1;
  }
}

}  // namespace kedra::host
