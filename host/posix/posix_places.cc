/*
 * Makes the path walk's host calls on open descriptors, so that a directory renamed meanwhile
 * stays the one that was reached. Failures come back as error numbers, and a failed open leaves
 * the caller's place as it was.
 */
#include "host/posix/posix_places.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "host/posix/uninterrupted.h"

namespace kedra::host {
namespace {

// The error of an open that gave `fd`: 0, with the descriptor then kept in
// `*place`, or the host's error number.
int error_of_open(int fd, Descriptor* place) {
  if (fd < 0) return errno;
  place->reset(fd);
  return 0;
}

}  // namespace

int PosixPlaces::root(Place* place) {
  return error_of_open(uninterrupted([] { return ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC); }),
                       place);
}

int PosixPlaces::working_directory(Place* place) {
  return error_of_open(uninterrupted([] { return ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC); }),
                       place);
}

int PosixPlaces::entry(const Place& directory, const std::string& name, Place* place) {
  // O_PATH with O_NOFOLLOW opens a link itself, so that status() and link_target() then speak of
  // the same link; it needs no read permission on the file and does not wait on a FIFO.
  return error_of_open(
      uninterrupted(
          [&] { return ::openat(directory.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC); }),
      place);
}

int PosixPlaces::entry_status(const Place& directory, const std::string& name, struct stat* info) {
  return uninterrupted([&] {
           return ::fstatat(directory.get(), name.c_str(), info, AT_SYMLINK_NOFOLLOW);
         }) == 0
             ? 0
             : errno;
}

int PosixPlaces::parent(const Place& directory, Place* place) {
  // The host's own parent of the open directory, whatever path led there; at the root it is the
  // root again.
  return error_of_open(uninterrupted([&] {
                         return ::openat(directory.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
                       }),
                       place);
}

int PosixPlaces::status(const Place& place, struct stat* info) {
  return uninterrupted([&] { return ::fstat(place.get(), info); }) == 0 ? 0 : errno;
}

// The target of the link opened as `link` itself (O_PATH | O_NOFOLLOW).
int PosixPlaces::link_target(const Place& link, std::string* target) {
  target->assign(PATH_MAX, '\0');
  // The empty name reads the link that the descriptor itself holds.
  const ssize_t length =
      uninterrupted([&] { return ::readlinkat(link.get(), "", target->data(), target->size()); });
  if (length < 0) return errno;
  // readlinkat cuts a long target without an error, so a full buffer counts as too long; one byte
  // less is the longest target accepted.
  if (static_cast<std::size_t>(length) == target->size()) return ENAMETOOLONG;
  target->resize(static_cast<std::size_t>(length));
  return 0;
}

uid_t PosixPlaces::runner() {
  // The effective user, not the real one: the host checks these calls by its rights.
  return ::geteuid();
}

pid_t PosixPlaces::process() {
  return ::getpid();
}

pid_t PosixPlaces::thread() {
  return ::gettid();
}

}  // namespace kedra::host
