#include "host/posix/regular_output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "host/open_files.h"
#include "host/posix/file_attributes.h"
#include "host/posix/host_error.h"
#include "host/posix/in_place_write.h"
#include "host/posix/new_file.h"
#include "host/posix/transfer_buffer.h"
#include "host/posix/uninterrupted.h"
#include "host/posix/write_all.h"

namespace kedra::host {
namespace {

// Gives the new file the owner of the file it replaces, where it differs.
// False when it cannot be kept.
bool keep_owner(const NewFile& file, const struct stat& old) {
  const struct stat& now = file.status();
  return (now.st_uid == old.st_uid && now.st_gid == old.st_gid) ||
         uninterrupted([&] { return ::fchown(file.fd(), old.st_uid, old.st_gid); }) == 0;
}

// The mode of a new destination: what the process's file mode mask leaves
// of read and write for everyone.
mode_t new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

class RegularOutputFile final : public OutputFile, public OpenFile {
 public:
  RegularOutputFile(Descriptor directory, std::string name, std::string path,
                    const ExistingDestination& existing)
      : directory_(std::move(directory)),
        name_(std::move(name)),
        path_(std::move(path)),
        existing_fd_(existing.writer),
        existing_(existing.status) {
    note_open(this);
  }
  ~RegularOutputFile() override { discard(); }

  ErrorClass write(std::string_view bytes) override {
    if (!open_) return ErrorClass::BadFileNameOrNumber;
    // Gathered in the buffer that the listing was read through, so that
    // gathering a names file of ordinary size never moves it; a larger one
    // grows as it needs.
    if (bytes.size() > SIZE_MAX - content_size_ ||
        !content_.reserve(content_size_ + bytes.size(), content_size_)) {
      return ErrorClass::OutOfMemory;
    }
    if (!bytes.empty()) std::memcpy(content_.data() + content_size_, bytes.data(), bytes.size());
    content_size_ += bytes.size();
    return ErrorClass::None;
  }

  ErrorClass commit() override {
    if (!open_) return ErrorClass::BadFileNameOrNumber;
    ErrorClass outcome = put_in_place();
    discard();
    return outcome;
  }

  void discard() override {
    if (!open_) return;
    open_ = false;
    note_closed(this);
    if (existing_fd_ >= 0) ::close(existing_fd_);
    existing_fd_ = -1;
    content_.release();
    content_size_ = 0;
  }

  // A names file still open at the end of a run was not written to its end:
  // it is dropped, and the destination keeps its content.
  void close_at_end() override { discard(); }

 private:
  bool existing() const { return existing_fd_ >= 0; }
  std::string_view content() const { return {content_.data(), content_size_}; }

  ErrorClass put_in_place() {
    // A rename would part the destination from its other names, and a
    // directory that lets no name be removed would keep the temporary one.
    if (existing() && (existing_.st_nlink > 1 || is_append_only_directory(directory_.get()))) {
      return overwrite();
    }
    NewFileStep replaced = replace();
    return replaced.write_in_place ? overwrite() : replaced.failure;
  }

  // Puts a new file in the destination's place: an anonymous one first,
  // and a named one where the host cannot give an anonymous file a name.
  NewFileStep replace() {
    NewFileStep replaced;
    for (bool anonymous : {true, false}) {
      NewFile file(directory_.get(), anonymous, existing());
      replaced = replace_by(file);
      if (!file.cannot_be_named()) break;
    }
    return replaced;
  }

  // The new file is the runner's alone while it is written. Only the whole
  // file gets the destination's mode, and, for one that is replaced, its
  // owner, ACL and attributes (after the owner and mode, which would clear
  // some of them). Where the old file's owner or attributes cannot be kept,
  // it is written in place instead: a replacement must not change who may
  // use it.
  NewFileStep replace_by(NewFile& file) {
    if (NewFileStep created = file.create(); !created.done()) return created;
    if (existing() && !keep_owner(file, existing_)) return {ErrorClass::None, true};
    if (ErrorClass outcome = write_all(file.fd(), content()); outcome != ErrorClass::None) {
      return {outcome, false};
    }
    const mode_t mode = existing() ? existing_.st_mode & 07777 : new_file_mode();
    if (uninterrupted([&] { return ::fchmod(file.fd(), mode); }) != 0) {
      if (existing()) return {ErrorClass::None, true};
      return {error_class_of(errno, FileUse::OpeningForWriting), false};
    }
    if (existing() && !copy_access_attributes(existing_fd_, file.fd())) {
      return {ErrorClass::None, true};
    }
    // Whole or nothing comes from the new file and the rename: a crash or a
    // kill leaves the old file or the new one, never a part of either.
    return file.install(name_);
  }

  // A file that the runner may write but cannot read cannot be put back
  // after a failed write, and is not written in place.
  ErrorClass overwrite() {
    const int fd = existing_fd_;
    existing_fd_ = -1;
    int reader = -1;
    if (ErrorClass refused = open_for_putting_back(&reader); refused != ErrorClass::None) {
      ::close(fd);
      return refused;
    }
    return write_in_place(fd, reader, existing_, content(), path_);
  }

  // The destination opened again, for reading, into `*reader`: the old
  // content of a file written in place is read through it, so that a
  // failed write can put it back. Opened only when the file is written in
  // place, and only where it is still the file opened for writing.
  ErrorClass open_for_putting_back(int* reader) const {
    const int fd = uninterrupted([&] {
      return ::openat(directory_.get(), name_.c_str(),
                      O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    });
    if (fd < 0) {
      return errno == EWOULDBLOCK ? ErrorClass::PermissionDenied
                                  : error_class_of(errno, FileUse::OpeningForWriting);
    }
    struct stat seen;
    ErrorClass refused = ErrorClass::None;
    if (uninterrupted([&] { return ::fstat(fd, &seen); }) != 0) {
      refused = error_class_of(errno, FileUse::OpeningForWriting);
    } else if (seen.st_dev != existing_.st_dev || seen.st_ino != existing_.st_ino) {
      refused = ErrorClass::PathFileAccessError;  // not the file opened
    }
    if (refused != ErrorClass::None) {
      ::close(fd);
      return refused;
    }
    *reader = fd;
    return ErrorClass::None;
  }

  Descriptor directory_;  // where the destination is: every name is made relative to it
  std::string name_;
  std::string path_;
  int existing_fd_;
  struct stat existing_;
  TransferBuffer content_;
  std::size_t content_size_ = 0;
  bool open_ = true;
};

}  // namespace

std::unique_ptr<OutputFile> make_regular_output_file(Descriptor directory, std::string name,
                                                     std::string path,
                                                     const ExistingDestination& existing) {
  return std::make_unique<RegularOutputFile>(std::move(directory), std::move(name), std::move(path),
                                             existing);
}

}  // namespace kedra::host
