// Puts a program to be timed into one known page-cache state, the same for
// every program of a bench: `kedra_settled_copy SOURCE COPY`. How fast a
// program starts depends on how its file's pages sit in the page cache (a
// file written in one write may sit in large folios; one written by a linker
// or read ahead in small pieces, in small ones), so programs built, copied
// or read in different ways are not compared alike; the same program ran
// 7-8 % faster from a copy written in one write than from the linker's file
// or from a copy that was evicted and read in again. So every copy is
// written in one write, written back (fdatasync, so that no writeback runs
// during the timing) and left resident as written. Prints one line:
//   COPY pages=N resident=R
// the file's pages and how many of them are in the page cache (mincore), so
// that the bench can say which state its programs were timed in.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Says what failed; gives the exit status of a failed copy.
int fail(const char* what, const char* name) {
  std::fprintf(stderr, "kedra_settled_copy: %s %s: %s\n", what, name, std::strerror(errno));
  return 1;
}

// Reads or writes all `size` bytes in one call; false when the call moved
// fewer.
bool read_whole(int fd, char* bytes, std::size_t size) {
  return ::read(fd, bytes, size) == static_cast<ssize_t>(size);
}
bool write_whole(int fd, const char* bytes, std::size_t size) {
  return ::write(fd, bytes, size) == static_cast<ssize_t>(size);
}

// The file's pages that are resident in the page cache; -1 when the host
// cannot tell.
long resident_pages(int fd, std::size_t size) {
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) return -1;
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> resident((size + page - 1) / page);
  long count = -1;
  if (::mincore(map, size, resident.data()) == 0) {
    count = 0;
    for (unsigned char r : resident) count += r & 1;
  }
  ::munmap(map, size);
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SOURCE COPY\n", argv[0]);
    return 2;
  }
  const int in = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (in < 0 || ::fstat(in, &info) != 0) return fail("cannot read", argv[1]);
  const auto size = static_cast<std::size_t>(info.st_size);
  std::vector<char> bytes(size);
  if (!read_whole(in, bytes.data(), size)) return fail("cannot read", argv[1]);
  ::close(in);

  ::unlink(argv[2]);
  const int out = ::open(argv[2], O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
  if (out < 0 || !write_whole(out, bytes.data(), size) || ::fdatasync(out) != 0) {
    return fail("cannot write", argv[2]);
  }
  const long resident = resident_pages(out, size);
  ::close(out);
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::printf("%s pages=%zu resident=%ld\n", argv[2], (size + page - 1) / page, resident);
  return 0;
}
