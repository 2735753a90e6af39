#include "host/posix/in_place_write.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "host/diagnostics.h"
#include "host/file_report.h"
#include "host/posix/host_error.h"
#include "host/posix/signal_dispositions.h"
#include "host/posix/uninterrupted.h"
#include "host/posix/write_all.h"

namespace kedra::host {
namespace {

ErrorClass transfer_failure(int error) {
  return error_class_of(error, FileUse::Transferring);
}

// Makes sure that the whole content fits before any byte of the old one
// changes. A file-size limit below the new length would stop the write half
// way, and the reservation does not look at it. Room is reserved next, so
// that a full medium fails here; where the host cannot reserve, the content
// must fit in the blocks the old file already has (a sparse file has fewer
// than its length), or nothing is written.
ErrorClass make_sure_it_fits(int fd, const struct stat& old, off_t size) {
  if (size == 0) return ErrorClass::None;
  struct rlimit limit;
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<rlim_t>(size) > limit.rlim_cur) {
    note_reason(host_error_words(EFBIG) + " (the file-size limit)");
    return ErrorClass::DiskFull;
  }
  if (uninterrupted([&] { return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size); }) == 0) {
    return ErrorClass::None;
  }
  if (errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) return transfer_failure(errno);
  const off_t allocated = static_cast<off_t>(old.st_blocks) * 512;
  if (size <= allocated) return ErrorClass::None;
  note_reason("the host cannot reserve room for the new content, which does not fit in the file");
  return ErrorClass::PathFileAccessError;
}

// The whole content of the file open for reading on `reader`, into `*bytes`;
// more than kLargestInPlaceFile bytes are refused.
ErrorClass read_old_content(int reader, std::string* bytes) {
  constexpr std::size_t kPiece = 64 * 1024;
  try {
    for (;;) {
      const std::size_t have = bytes->size();
      if (have > static_cast<std::size_t>(kLargestInPlaceFile)) {
        return ErrorClass::PathFileAccessError;
      }
      bytes->resize(have + kPiece);
      const ssize_t got = uninterrupted(
          [&] { return ::pread(reader, bytes->data() + have, kPiece, static_cast<off_t>(have)); });
      if (got < 0) return transfer_failure(errno);
      bytes->resize(have + static_cast<std::size_t>(got));
      if (got == 0) return ErrorClass::None;
    }
  } catch (const std::bad_alloc&) {
    return ErrorClass::OutOfMemory;
  }
}

// Cuts the file to `size` and flushes it to the medium.
ErrorClass cut_and_flush(int fd, off_t size) {
  if (uninterrupted([&] { return ::ftruncate(fd, size); }) != 0) return transfer_failure(errno);
  if (uninterrupted([&] { return ::fdatasync(fd); }) != 0) return transfer_failure(errno);
  return ErrorClass::None;
}

// Writes the new content, cuts and flushes the file; any failure there puts
// `old` back, through the same descriptor. From the first byte written to
// the flush, the file may hold new and old content together: a signal that
// would end the run waits until it is whole, the new content or the old.
ErrorClass overwrite(int fd, const std::string& old, std::string_view content,
                     const std::string& path) {
  const auto size = static_cast<off_t>(content.size());
  ExitSignalsHeld held;
  ErrorClass first = write_all(fd, content, 0);
  const bool written = first == ErrorClass::None;
  if (written) first = cut_and_flush(fd, size);
  if (first == ErrorClass::None) return ErrorClass::None;
  // A refused write changed no more than the bytes the new content covers;
  // after the cut, the old tail may be gone as well.
  const std::size_t changed = written ? old.size() : std::min(old.size(), content.size());
  if (write_all(fd, std::string_view(old).substr(0, changed), 0) != ErrorClass::None ||
      cut_and_flush(fd, static_cast<off_t>(old.size())) != ErrorClass::None) {
    tell(path + ": its old content could not be put back after the failed write; " +
         "it may now hold mixed content");
  }
  return first;
}

}  // namespace

ErrorClass write_in_place(int fd, int reader, const struct stat& old, std::string_view content,
                          const std::string& path) {
  ErrorClass outcome = ErrorClass::None;
  std::string old_content;
  if (old.st_size > kLargestInPlaceFile) {
    note_reason(
        "the file is over 16 MiB, too large to be written in place with its old content kept");
    outcome = ErrorClass::PathFileAccessError;
  } else {
    outcome = make_sure_it_fits(fd, old, static_cast<off_t>(content.size()));
  }
  if (outcome == ErrorClass::None) outcome = read_old_content(reader, &old_content);
  ::close(reader);
  if (outcome == ErrorClass::None) outcome = overwrite(fd, old_content, content, path);
  // The content is on the medium, or the run fails already: what the close
  // says changes nothing.
  ::close(fd);
  return outcome;
}

}  // namespace kedra::host
