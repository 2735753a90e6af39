#include "host/posix/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <optional>
#include <string>

#include "host/open_files.h"
#include "host/posix/host_error.h"

namespace kedra::host {
namespace {

constexpr int kMaxLinks = 40;  // as many as the host follows in one path
constexpr int kTempAttempts = 100;

ErrorClass opening_failure(int error) {
  return error_class_of(error, FileUse::OpeningForWriting);
}
ErrorClass transfer_failure(int error) {
  return error_class_of(error, FileUse::Transferring);
}

std::string directory_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Follows `path` through symbolic links to the file they lead to, which may
// not exist yet: a link is kept and the file behind it is replaced. `*status`
// is what lstat(2) tells of that file; nothing when there is none yet.
ErrorClass resolve_links(std::string path, std::string* resolved,
                         std::optional<struct stat>* status) {
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) {
      if (errno != ENOENT) return opening_failure(errno);
      *resolved = path;  // a new file, or a missing directory found later
      status->reset();
      return ErrorClass::None;
    }
    if (!S_ISLNK(info.st_mode)) {
      *resolved = path;
      *status = info;
      return ErrorClass::None;
    }
    std::string target(PATH_MAX, '\0');
    ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length < 0) return opening_failure(errno);
    if (static_cast<std::size_t>(length) == target.size()) return ErrorClass::BadFileName;
    target.resize(static_cast<std::size_t>(length));
    path = target.front() == '/' ? target : directory_of(path) + "/" + target;
  }
  return opening_failure(ELOOP);
}

// An existing file the host refuses to write, or one that grants writing to
// no one, stays as it is: also for the superuser, whom the host lets write it.
// Only a regular file is replaced: a directory, a socket or a block device
// is no names file.
ErrorClass check_writable(const std::string& path, const struct stat& info) {
  if (!S_ISREG(info.st_mode)) return ErrorClass::PathFileAccessError;
  if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return ErrorClass::PathFileAccessError;
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return opening_failure(errno);
  return ErrorClass::None;
}

// A name that no file of the programs' own uses: the pid keeps runs apart,
// the count keeps the attempts of one run apart.
std::string temp_name(const std::string& directory) {
  static unsigned count = 0;
  return directory + "/.kedra-" + std::to_string(::getpid()) + "-" + std::to_string(count++) +
         ".tmp";
}

// The names file on the host. A file that replaces a destination is written
// to a temporary file beside it and renamed over it by commit(); a character
// device or a FIFO is written directly.
class HostOutputFile final : public OutputFile, public OpenFile {
 public:
  HostOutputFile(int fd, std::string temp_path, std::string final_path)
      : fd_(fd), temp_path_(std::move(temp_path)), final_path_(std::move(final_path)) {
    note_open(this);
  }
  ~HostOutputFile() override { discard(); }

  ErrorClass write(std::string_view bytes) override {
    if (fd_ < 0) return ErrorClass::BadFileNameOrNumber;
    if (failure_ != ErrorClass::None) return failure_;
    while (!bytes.empty()) {
      ssize_t written = ::write(fd_, bytes.data(), bytes.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        failure_ = written < 0 ? transfer_failure(errno) : ErrorClass::DiskFull;
        return failure_;
      }
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return ErrorClass::None;
  }

  ErrorClass commit() override {
    if (fd_ < 0) return ErrorClass::BadFileNameOrNumber;
    // A file that lost a write is not whole: it never takes the place of
    // the destination.
    //
    // Whole or nothing comes from the temporary file and the rename alone: a
    // run that crashes or is killed leaves the destination as it was. There
    // is no fsync, of the file or of its directory: they took about 1.2 ms of
    // a run of some 2.5 ms, more than all the rest of the run's own work.
    // What that gives up is durability against a power loss or a host crash
    // just after a run, after which the new file may not yet be on the disk.
    ErrorClass outcome = failure_;
    int fd = release();
    if (::close(fd) != 0 && outcome == ErrorClass::None && errno != EINTR) {
      outcome = transfer_failure(errno);
    }
    if (temp_path_.empty()) return outcome;
    if (outcome == ErrorClass::None && ::rename(temp_path_.c_str(), final_path_.c_str()) != 0) {
      outcome = opening_failure(errno);
    }
    if (outcome != ErrorClass::None) ::unlink(temp_path_.c_str());
    return outcome;
  }

  void discard() override {
    if (fd_ < 0) return;
    ::close(release());
    if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
  }

  // A names file still open at the end of a run was not written to its end:
  // it is dropped, so that no half-written file takes the destination's place.
  void close_at_end() override { discard(); }

 private:
  int release() {
    int fd = fd_;
    fd_ = -1;
    note_closed(this);
    return fd;
  }

  int fd_;
  std::string temp_path_;  // empty when the destination is written directly
  std::string final_path_;
  ErrorClass failure_ = ErrorClass::None;
};

ErrorClass open_directly(const std::string& path, std::unique_ptr<OutputFile>* file) {
  int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return opening_failure(errno);
  *file = std::make_unique<HostOutputFile>(fd, std::string(), path);
  return ErrorClass::None;
}

// A replaced file keeps its permission bits, and its owner where the host
// allows that (the superuser replacing a user's file); elsewhere the new file
// belongs to whoever runs the program.
ErrorClass keep_owner_and_mode(int fd, const struct stat& old) {
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
    // not allowed: the file stays its writer's
  }
  if (::fchmod(fd, old.st_mode & 07777) != 0) return opening_failure(errno);
  return ErrorClass::None;
}

bool is_device_or_fifo(const struct stat& info) {
  return S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode);
}

}  // namespace

ErrorClass open_output_file(const FoundFile& target, std::unique_ptr<OutputFile>* file) {
  file->reset();
  // A file-size limit must fail the write, not kill the run.
  std::signal(SIGXFSZ, SIG_IGN);

  // What the search saw of the destination serves as long as it is no link;
  // where it found no file at all, there is none to look at.
  std::string final_path = target.path;
  std::optional<struct stat> existing = target.status;
  if (target.exists && !(existing && !S_ISLNK(existing->st_mode))) {
    // Decided on the name as given: /dev/stdout reaches a pipe through links
    // that only the host can follow.
    struct stat info;
    if (::stat(target.path.c_str(), &info) == 0 && is_device_or_fifo(info)) {
      return open_directly(target.path, file);
    }
    ErrorClass outcome = resolve_links(target.path, &final_path, &existing);
    if (outcome != ErrorClass::None) return outcome;
  }

  if (existing) {
    if (is_device_or_fifo(*existing)) return open_directly(final_path, file);
    ErrorClass outcome = check_writable(final_path, *existing);
    if (outcome != ErrorClass::None) return outcome;
  }

  std::string directory = directory_of(final_path);
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    std::string temp_path = temp_name(directory);
    int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return opening_failure(errno);
    }
    auto opened = std::make_unique<HostOutputFile>(fd, temp_path, final_path);
    if (existing) {
      ErrorClass kept = keep_owner_and_mode(fd, *existing);
      if (kept != ErrorClass::None) {
        opened->discard();
        return kept;
      }
    }
    *file = std::move(opened);
    return ErrorClass::None;
  }
  return ErrorClass::TooManyFiles;
}

}  // namespace kedra::host
