#include "host/posix/file_attributes.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "host/posix/uninterrupted.h"

namespace kedra::host {
namespace {

bool is_access_attribute(std::string_view name) {
  return name == "system.posix_acl_access" || name.starts_with("user.") ||
         name.starts_with("security.");
}

// The names of the attributes of `fd`, each ended by a NUL byte; false when
// they cannot be read. A file system without attributes has none.
bool attribute_names(int fd, std::vector<char>* names) {
  for (;;) {
    const ssize_t size = uninterrupted([&] { return ::flistxattr(fd, nullptr, 0); });
    if (size < 0) {
      names->clear();
      return errno == ENOTSUP;
    }
    names->resize(static_cast<std::size_t>(size));
    if (size == 0) return true;
    const ssize_t got =
        uninterrupted([&] { return ::flistxattr(fd, names->data(), names->size()); });
    if (got >= 0) {
      names->resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;  // ERANGE: one was added meanwhile
  }
}

bool copy_attribute(int from, int to, const char* name) {
  std::vector<char> value;
  for (;;) {
    const ssize_t size = uninterrupted([&] { return ::fgetxattr(from, name, nullptr, 0); });
    if (size < 0) return errno == ENODATA;  // removed meanwhile
    value.resize(static_cast<std::size_t>(size));
    const ssize_t got =
        uninterrupted([&] { return ::fgetxattr(from, name, value.data(), value.size()); });
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      break;
    }
    if (errno != ERANGE) return false;
  }
  return uninterrupted([&] { return ::fsetxattr(to, name, value.data(), value.size(), 0); }) == 0;
}

}  // namespace

bool copy_access_attributes(int from, int to) {
  std::vector<char> names;
  if (!attribute_names(from, &names)) return false;
  for (std::size_t at = 0; at < names.size();) {
    const char* name = names.data() + at;
    const std::string_view view(name);
    at += view.size() + 1;
    if (is_access_attribute(view) && !copy_attribute(from, to, name)) return false;
  }
  return true;
}

bool is_append_only_directory(int directory) {
  // Most file systems tell the attribute with the file's status, which a
  // mere place in the tree (O_PATH) gives too: also of a directory that the
  // runner may write but not read, where the ioctl below cannot ask.
  struct statx status;
  if (uninterrupted([&] { return ::statx(directory, "", AT_EMPTY_PATH, 0, &status); }) == 0 &&
      (status.stx_attributes_mask & STATX_ATTR_APPEND) != 0) {
    return (status.stx_attributes & STATX_ATTR_APPEND) != 0;
  }
  // Otherwise the flags are asked through a descriptor opened for reading,
  // since an O_PATH descriptor takes no ioctl.
  const int fd = uninterrupted(
      [&] { return ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC); });
  if (fd < 0) return false;
  int flags = 0;
  const bool append_only =
      uninterrupted([&] { return ::ioctl(fd, FS_IOC_GETFLAGS, &flags); }) == 0 &&
      (flags & FS_APPEND_FL) != 0;
  ::close(fd);
  return append_only;
}

}  // namespace kedra::host
