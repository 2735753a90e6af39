// A passthrough FUSE file system whose faults can be switched on at mount,
// for the names-file fault table: what a network or user-space file system
// may do that a local one never does.
//
// Usage: kedra_faulty_fs --faults=FAULT[,FAULT...] BACKING_DIR MOUNT_POINT [FUSE OPTIONS]
// Faults: short-write, short-read (at most half of each request, at least
// one byte), rename-eio (the rename happens, then reports EIO), link-eio
// (the same for a link), close-eio, close-enospc, close-eintr (the flush at
// a close of a file opened for writing fails so), no-fallocate,
// blocks-zero (every file tells 0 blocks), eintr-once (the first request of
// each kind that a run's names file needs is interrupted: open, create,
// read, write, fallocate, truncate, fsync, the directory read, rename, link,
// unlink), none.
#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string backing;           // the directory the file system shows
std::set<std::string> faults;  // switched on at mount
std::mutex writers_lock;
std::set<uint64_t> writers;  // the open files that may be written

bool on(const char* fault) {
  return faults.count(fault) != 0;
}

std::mutex interrupted_lock;
std::set<std::string> interrupted;  // the kinds of request interrupted once

// True the first time a request of the kind `request` comes, with
// eintr-once on.
bool interrupt_once(const char* request) {
  if (!on("eintr-once")) return false;
  std::lock_guard<std::mutex> hold(interrupted_lock);
  return interrupted.insert(request).second;
}

std::string real(const char* path) {
  return backing + path;
}

int result(int value) {
  return value < 0 ? -errno : value;
}

int do_getattr(const char* path, struct stat* info, fuse_file_info* file) {
  const int got = file != nullptr ? result(::fstat(static_cast<int>(file->fh), info))
                                  : result(::lstat(real(path).c_str(), info));
  if (got == 0 && on("blocks-zero")) info->st_blocks = 0;
  return got;
}

int do_readlink(const char* path, char* buffer, size_t size) {
  const ssize_t length = ::readlink(real(path).c_str(), buffer, size - 1);
  if (length < 0) return -errno;
  buffer[length] = '\0';
  return 0;
}

int do_readdir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
               fuse_readdir_flags) {
  if (interrupt_once("readdir")) return -EINTR;
  DIR* directory = ::opendir(real(path).c_str());
  if (directory == nullptr) return -errno;
  while (const dirent* entry = ::readdir(directory)) {
    struct stat info {};
    info.st_ino = entry->d_ino;
    info.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
    if (fill(buffer, entry->d_name, &info, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) break;
  }
  ::closedir(directory);
  return 0;
}

int do_mknod(const char* path, mode_t mode, dev_t device) {
  return result(::mknod(real(path).c_str(), mode, device));
}
int do_mkdir(const char* path, mode_t mode) {
  return result(::mkdir(real(path).c_str(), mode));
}
int do_unlink(const char* path) {
  if (interrupt_once("unlink")) return -EINTR;
  return result(::unlink(real(path).c_str()));
}
int do_rmdir(const char* path) {
  return result(::rmdir(real(path).c_str()));
}
int do_symlink(const char* target, const char* path) {
  return result(::symlink(target, real(path).c_str()));
}

int do_rename(const char* from, const char* to, unsigned int flags) {
  if (flags != 0) return -EINVAL;
  if (interrupt_once("rename")) return -EINTR;
  if (::rename(real(from).c_str(), real(to).c_str()) != 0) return -errno;
  return on("rename-eio") ? -EIO : 0;
}

int do_link(const char* from, const char* to) {
  if (interrupt_once("link")) return -EINTR;
  if (::link(real(from).c_str(), real(to).c_str()) != 0) return -errno;
  return on("link-eio") ? -EIO : 0;
}

int do_chmod(const char* path, mode_t mode, fuse_file_info* file) {
  if (file != nullptr) return result(::fchmod(static_cast<int>(file->fh), mode));
  return result(::chmod(real(path).c_str(), mode));
}

int do_chown(const char* path, uid_t user, gid_t group, fuse_file_info* file) {
  if (file != nullptr) return result(::fchown(static_cast<int>(file->fh), user, group));
  return result(::lchown(real(path).c_str(), user, group));
}

int do_truncate(const char* path, off_t size, fuse_file_info* file) {
  if (interrupt_once("truncate")) return -EINTR;
  if (file != nullptr) return result(::ftruncate(static_cast<int>(file->fh), size));
  return result(::truncate(real(path).c_str(), size));
}

int do_utimens(const char* path, const struct timespec times[2], fuse_file_info* file) {
  if (file != nullptr) return result(::futimens(static_cast<int>(file->fh), times));
  return result(::utimensat(AT_FDCWD, real(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}

// Each request goes to the file system itself, so that a short answer
// reaches the program as a short read or write.
void opened(fuse_file_info* file, int fd) {
  file->fh = static_cast<uint64_t>(fd);
  if ((file->flags & O_ACCMODE) != O_RDONLY) {
    std::lock_guard<std::mutex> hold(writers_lock);
    writers.insert(file->fh);
  }
  file->direct_io = on("short-write") || on("short-read");
}

int do_open(const char* path, fuse_file_info* file) {
  if (interrupt_once("open")) return -EINTR;
  const int fd = ::open(real(path).c_str(), file->flags & ~O_NOFOLLOW);
  if (fd < 0) return -errno;
  opened(file, fd);
  return 0;
}

int do_create(const char* path, mode_t mode, fuse_file_info* file) {
  if (interrupt_once("create")) return -EINTR;
  const int fd = ::open(real(path).c_str(), file->flags | O_CREAT, mode);
  if (fd < 0) return -errno;
  opened(file, fd);
  return 0;
}

size_t shortened(size_t size, const char* fault) {
  return on(fault) && size > 1 ? size / 2 : size;
}

int do_read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* file) {
  if (interrupt_once("read")) return -EINTR;
  return result(static_cast<int>(
      ::pread(static_cast<int>(file->fh), buffer, shortened(size, "short-read"), offset)));
}

int do_write(const char*, const char* buffer, size_t size, off_t offset, fuse_file_info* file) {
  if (interrupt_once("write")) return -EINTR;
  return result(static_cast<int>(
      ::pwrite(static_cast<int>(file->fh), buffer, shortened(size, "short-write"), offset)));
}

int do_statfs(const char*, struct statvfs* info) {
  return result(::statvfs(backing.c_str(), info));
}

int do_flush(const char*, fuse_file_info* file) {
  {
    std::lock_guard<std::mutex> hold(writers_lock);
    if (writers.count(file->fh) == 0) return 0;
  }
  if (on("close-eio")) return -EIO;
  if (on("close-enospc")) return -ENOSPC;
  if (on("close-eintr")) return -EINTR;
  return 0;
}

int do_release(const char*, fuse_file_info* file) {
  {
    std::lock_guard<std::mutex> hold(writers_lock);
    writers.erase(file->fh);
  }
  ::close(static_cast<int>(file->fh));
  return 0;
}

int do_fsync(const char*, int data_only, fuse_file_info* file) {
  if (interrupt_once("fsync")) return -EINTR;
  const int fd = static_cast<int>(file->fh);
  return result(data_only ? ::fdatasync(fd) : ::fsync(fd));
}

int do_fallocate(const char*, int mode, off_t offset, off_t length, fuse_file_info* file) {
  if (on("no-fallocate")) return -EOPNOTSUPP;
  if (interrupt_once("fallocate")) return -EINTR;
  return result(::fallocate(static_cast<int>(file->fh), mode, offset, length));
}

// No extended attributes: the names file keeps none here.
int do_listxattr(const char*, char*, size_t) {
  return 0;
}
int do_getxattr(const char*, const char*, char*, size_t) {
  return -ENODATA;
}

// Nothing cached, so that every look at a name reaches the file system;
// the backing files' own inode numbers; a file removed while open is gone
// at once, not hidden under another name.
void* do_init(fuse_conn_info*, fuse_config* config) {
  config->use_ino = 1;
  config->hard_remove = 1;
  config->entry_timeout = 0;
  config->attr_timeout = 0;
  config->negative_timeout = 0;
  return nullptr;
}

fuse_operations operations() {
  fuse_operations ops{};
  ops.init = do_init;
  ops.getattr = do_getattr;
  ops.readlink = do_readlink;
  ops.mknod = do_mknod;
  ops.mkdir = do_mkdir;
  ops.unlink = do_unlink;
  ops.rmdir = do_rmdir;
  ops.symlink = do_symlink;
  ops.rename = do_rename;
  ops.link = do_link;
  ops.chmod = do_chmod;
  ops.chown = do_chown;
  ops.truncate = do_truncate;
  ops.open = do_open;
  ops.read = do_read;
  ops.write = do_write;
  ops.statfs = do_statfs;
  ops.flush = do_flush;
  ops.release = do_release;
  ops.fsync = do_fsync;
  ops.listxattr = do_listxattr;
  ops.getxattr = do_getxattr;
  ops.readdir = do_readdir;
  ops.create = do_create;
  ops.utimens = do_utimens;
  ops.fallocate = do_fallocate;
  return ops;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr std::string_view kFaults = "--faults=";
  if (argc < 4 || std::string_view(argv[1]).substr(0, kFaults.size()) != kFaults) {
    std::fprintf(stderr,
                 "usage: %s --faults=FAULT[,FAULT...] BACKING_DIR MOUNT_POINT [FUSE OPTIONS]\n",
                 argv[0]);
    return 2;
  }
  std::string list(argv[1] + kFaults.size());
  for (std::size_t start = 0; start <= list.size();) {
    std::size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    faults.insert(list.substr(start, comma - start));
    start = comma + 1;
  }
  char resolved[PATH_MAX];
  if (::realpath(argv[2], resolved) == nullptr) {
    std::perror(argv[2]);
    return 2;
  }
  backing = resolved;
  // FUSE's own arguments: the program's name, the mount point, the options.
  std::vector<char*> fuse_args{argv[0]};
  for (int i = 3; i < argc; ++i) fuse_args.push_back(argv[i]);
  const fuse_operations ops = operations();
  return fuse_main(static_cast<int>(fuse_args.size()), fuse_args.data(), &ops, nullptr);
}
