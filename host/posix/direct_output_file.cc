/*
 * Passes each piece of a names file straight to its descriptor or, for a process's own stream,
 * gathers the pieces in memory until the commit. The first failure is kept: later writes return it
 * and take no more bytes, and the commit reports it. A commit or a discard ends the file, after
 * which writes and commits are refused.
 */
#include "host/posix/direct_output_file.h"

#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>

#include "host/open_files.h"
#include "host/posix/host_error.h"
#include "host/posix/write_all.h"

namespace kedra::host {
namespace {

class DirectOutputFile final : public OutputFile, public OpenFile {
 public:
  DirectOutputFile(int fd, bool own_stream) : fd_(fd), own_stream_(own_stream) { note_open(this); }
  ~DirectOutputFile() override { discard(); }

  ErrorClass write(std::string_view bytes) override {
    if (fd_ < 0) return ErrorClass::BadFileNameOrNumber;
    if (failure_ != ErrorClass::None) return failure_;
    if (own_stream_) {
      try {
        content_.append(bytes);
      } catch (const std::bad_alloc&) {
        failure_ = ErrorClass::OutOfMemory;
      }
      return failure_;
    }
    failure_ = write_all(fd_, bytes);
    return failure_;
  }

  ErrorClass commit() override {
    if (fd_ < 0) return ErrorClass::BadFileNameOrNumber;
    ErrorClass outcome = failure_;
    if (outcome == ErrorClass::None && own_stream_) outcome = write_all(fd_, content_);
    int fd = release();
    // An earlier failure outranks one from the close. EINTR is no failure here: Linux has let go
    // of the descriptor by then, and the bytes were already written.
    if (!own_stream_ && ::close(fd) != 0 && outcome == ErrorClass::None && errno != EINTR) {
      outcome = error_class_of(errno, FileUse::Transferring);
    }
    return outcome;
  }

  void discard() override {
    if (fd_ < 0) return;
    int fd = release();
    if (!own_stream_) ::close(fd);
  }

  void close_at_end() override { discard(); }

 private:
  // Ends the file before its descriptor is closed, so a later discard, such as the destructor's
  // after a commit, does nothing.
  int release() {
    int fd = fd_;
    fd_ = -1;
    note_closed(this);
    return fd;
  }

  int fd_;
  bool own_stream_;
  std::string content_;
  ErrorClass failure_ = ErrorClass::None;
};

}  // namespace

std::unique_ptr<OutputFile> make_device_output_file(int fd) {
  return std::make_unique<DirectOutputFile>(fd, false);
}

std::unique_ptr<OutputFile> make_stream_output_file(int fd) {
  return std::make_unique<DirectOutputFile>(fd, true);
}

}  // namespace kedra::host
