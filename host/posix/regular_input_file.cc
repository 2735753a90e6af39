#include "host/posix/regular_input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "host/file_report.h"
#include "host/open_files.h"
#include "host/posix/host_error.h"
#include "host/posix/transfer_buffer.h"
#include "host/posix/uninterrupted.h"

namespace kedra::host {
namespace {

// The piece the host hands over at once. The reader takes it in blocks of
// its own size; a listing of ordinary size comes in one piece.
constexpr std::size_t kPieceSize = TransferBuffer::kSize;

ErrorClass read_failure(int error) {
  return error_class_of(error, FileUse::Transferring);
}

// A listing read in large pieces. Holes of a sparse file read as NUL bytes,
// which the reading rules drop wherever they stand and of which a run counts
// as one: each hole is handed over as a single NUL, and never read. Known
// as an open file until its descriptor is closed.
class RegularInputFile final : public InputFile, public OpenFile {
 public:
  RegularInputFile(int fd, TransferBuffer piece, off_t first_hole)
      : fd_(fd), piece_(std::move(piece)), next_hole_(first_hole) {
    note_open(this);
  }
  ~RegularInputFile() override { close_at_end(); }
  RegularInputFile(const RegularInputFile&) = delete;
  RegularInputFile& operator=(const RegularInputFile&) = delete;

  ErrorClass read(char* buffer, std::size_t capacity, std::size_t* got) override {
    *got = 0;
    if (fd_ < 0) return read_failure(EBADF);
    if (taken_ == filled_) {
      if (ErrorClass refused = fill(); refused != ErrorClass::None) return refused;
    }
    const std::size_t count = std::min(capacity, filled_ - taken_);
    std::memcpy(buffer, piece_.data() + taken_, count);
    taken_ += count;
    *got = count;
    return ErrorClass::None;
  }

  // The piece goes back with the descriptor: the names file that a run
  // makes next is gathered in it.
  void close_at_end() override {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    piece_.release();
    note_closed(this);
  }

 private:
  ErrorClass fill() {
    taken_ = 0;
    filled_ = 0;
    if (next_hole_ >= 0 && offset_ >= next_hole_) return pass_hole();
    std::size_t wanted = kPieceSize;
    if (next_hole_ >= 0) wanted = std::min(wanted, static_cast<std::size_t>(next_hole_ - offset_));
    const ssize_t n = uninterrupted([&] { return ::read(fd_, piece_.data(), wanted); });
    if (n < 0) return read_failure(errno);
    filled_ = static_cast<std::size_t>(n);
    offset_ += n;
    return ErrorClass::None;
  }

  // At the start of a hole: hands over one NUL for it and goes on at the
  // data after it, or at the end of the file.
  ErrorClass pass_hole() {
    off_t data = ::lseek(fd_, offset_, SEEK_DATA);
    if (data < 0) {
      if (errno != ENXIO) return read_failure(errno);
      data = ::lseek(fd_, 0, SEEK_END);  // a hole to the end, or the end itself
      if (data < 0) return read_failure(errno);
    }
    off_t hole = ::lseek(fd_, data, SEEK_HOLE);  // the end of the file at the latest
    if (hole < 0 && errno != ENXIO) return read_failure(errno);
    if (::lseek(fd_, data, SEEK_SET) < 0) return read_failure(errno);
    // From the end of the file on, it is simply read on.
    next_hole_ = hole > data ? hole : -1;
    if (data > offset_) {
      piece_.data()[0] = '\0';
      filled_ = 1;
      offset_ = data;
      return ErrorClass::None;
    }
    return fill();
  }

  int fd_;
  TransferBuffer piece_;
  std::size_t filled_ = 0;
  std::size_t taken_ = 0;
  off_t offset_ = 0;      // where the next read starts in the file
  off_t next_hole_ = -1;  // the start of the next hole; -1: read on to the end
};

// Where the first hole of a sparse file begins; -1 for a file without one,
// or on a host that cannot tell. Moves the file's position: it is set back.
off_t first_hole(int fd, const struct stat& info) {
  if (info.st_blocks * 512 >= info.st_size) return -1;  // no room for a hole
  off_t hole = ::lseek(fd, 0, SEEK_HOLE);
  if (hole < 0 || hole >= info.st_size || ::lseek(fd, 0, SEEK_SET) != 0) {
    ::lseek(fd, 0, SEEK_SET);
    return -1;
  }
  return hole;
}

}  // namespace

ErrorClass open_regular_input_file(const FoundFile& source, std::unique_ptr<InputFile>* file) {
  // What the search found keeps devices and FIFOs from being opened at all.
  // The file is opened relative to the directory the search ended in, under
  // a name that is no link, so nothing renamed since can put another file in
  // its place. It is opened without blocking, and stays so: a file that
  // would keep a read waiting gives a refused read instead.
  int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = -1;
  if (source.stream >= 0) {
    fd = uninterrupted([&] { return ::open(source.path.c_str(), flags); });
  } else {
    if (!source.exists || !source.status) return ErrorClass::FileNotFound;
    if (!S_ISREG(source.status->st_mode)) {
      note_not_regular_file(source.status->st_mode);
      return ErrorClass::PathFileAccessError;
    }
    fd = uninterrupted(
        [&] { return ::openat(source.directory.get(), source.name.c_str(), flags | O_NOFOLLOW); });
  }
  if (fd < 0) return error_class_of(errno, FileUse::OpeningForReading);
  // The status of the file opened takes its class by the guide, as any
  // other refusal of the host does.
  struct stat info;
  if (uninterrupted([&] { return ::fstat(fd, &info); }) != 0) {
    const int failed = errno;
    ::close(fd);
    return error_class_of(failed, FileUse::OpeningForReading);
  }
  if (!S_ISREG(info.st_mode)) {
    note_not_regular_file(info.st_mode);
    ::close(fd);
    return ErrorClass::PathFileAccessError;
  }
  TransferBuffer piece;
  try {
    if (!piece.reserve(kPieceSize, 0)) throw std::bad_alloc();
    file->reset(new RegularInputFile(fd, std::move(piece), first_hole(fd, info)));
  } catch (const std::bad_alloc&) {
    note_host_error(ENOMEM);
    ::close(fd);
    return ErrorClass::OutOfMemory;
  }
  return ErrorClass::None;
}

}  // namespace kedra::host
