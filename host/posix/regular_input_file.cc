#include "host/posix/regular_input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "host/posix/host_error.h"

namespace kedra::host {
namespace {

class RegularInputFile : public InputFile {
 public:
  explicit RegularInputFile(int fd) noexcept : fd_(fd) {}
  ~RegularInputFile() override { ::close(fd_); }
  RegularInputFile(const RegularInputFile&) = delete;
  RegularInputFile& operator=(const RegularInputFile&) = delete;

  ErrorClass read(char* buffer, std::size_t capacity, std::size_t* got) override {
    *got = 0;
    for (;;) {
      ssize_t n = ::read(fd_, buffer, capacity);
      if (n >= 0) {
        *got = static_cast<std::size_t>(n);
        return ErrorClass::None;
      }
      if (errno != EINTR) return error_class_of(errno, FileUse::Transferring);
    }
  }

 private:
  int fd_;
};

}  // namespace

ErrorClass open_regular_input_file(const FoundFile& source, std::unique_ptr<InputFile>* file) {
  // Looking first keeps devices and FIFOs from being opened at all; the
  // non-blocking open and the second look cover a file replaced in between.
  // What the search saw of a file that is no link is that first look.
  struct stat info;
  if (source.status && !S_ISLNK(source.status->st_mode)) {
    info = *source.status;
  } else if (stat(source.path.c_str(), &info) != 0) {
    return error_class_of(errno, FileUse::OpeningForReading);
  }
  if (!S_ISREG(info.st_mode)) return ErrorClass::PathFileAccessError;

  int fd = ::open(source.path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return error_class_of(errno, FileUse::OpeningForReading);
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return ErrorClass::PathFileAccessError;
  }
  // Of the flags it was opened with, only O_NONBLOCK is one that F_SETFL
  // changes: setting none takes it away.
  fcntl(fd, F_SETFL, 0);

  InputFile* opened = new (std::nothrow) RegularInputFile(fd);
  if (opened == nullptr) {
    ::close(fd);
    return ErrorClass::OutOfMemory;
  }
  file->reset(opened);
  return ErrorClass::None;
}

}  // namespace kedra::host
