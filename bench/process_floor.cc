// The least a run of kedraf can cost: the system calls its rules require and
// nothing else, as a reference for bench/process_bench.sh. In the current
// directory it opens and closes the listing (the test that it exists), reads
// it in blocks of 512 bytes, writes as many bytes as a names file holds in
// blocks of 512 bytes to a new temporary file, and renames that over the
// previous names file. Run without arguments, like kedraf:
//   KEDRA_FLOOR_LISTING  the listing to read (default STATIONS)
//   KEDRA_FLOOR_BYTES    the bytes to write (default 49152)
//   KEDRA_FLOOR_OUTPUT   the file to replace (default FLOOR.KDR)
// No C++ library is used, so that start-up does only what kedraf's does too.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr long kBlockSize = 512;

const char* setting(const char* name, const char* otherwise) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : otherwise;
}

}  // namespace

int main() {
  const char* listing = setting("KEDRA_FLOOR_LISTING", "STATIONS");
  const char* output = setting("KEDRA_FLOOR_OUTPUT", "FLOOR.KDR");
  long bytes = std::atol(setting("KEDRA_FLOOR_BYTES", "49152"));
  static char block[kBlockSize];

  int fd = open(listing, O_RDONLY | O_CLOEXEC);
  if (fd < 0 || close(fd) != 0) return 1;
  fd = open(listing, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 1;
  while (read(fd, block, kBlockSize) > 0) {
  }
  close(fd);

  // A name of its own beside the output, as kedraf's temporary file has.
  char temp[32] = ".floor-";
  char* end = temp + 7;
  char digits[16];
  int count = 0;
  for (long pid = getpid(); pid > 0 && count < 15; pid /= 10)
    digits[count++] = static_cast<char>('0' + pid % 10);
  while (count > 0) *end++ = digits[--count];
  for (const char* suffix = ".tmp"; *suffix != '\0'; ++suffix) *end++ = *suffix;
  *end = '\0';
  fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return 1;
  for (; bytes > 0; bytes -= kBlockSize) {
    const long size = bytes < kBlockSize ? bytes : kBlockSize;
    if (write(fd, block, static_cast<std::size_t>(size)) != size) return 1;
  }
  if (close(fd) != 0 || rename(temp, output) != 0) {
    unlink(temp);
    return 1;
  }
  return 0;
}
