// The least a run of kedraf can cost, as references for
// bench/process_bench.sh: the system calls a run must make and nothing else.
// In the current directory each floor opens and closes the listing (the test
// that it exists), opens it again and reads it, and replaces the previous
// names file by a new one holding as many bytes as a names file holds. The
// bytes written are first written into memory, a line at a time, as a
// converter lays out its output: bytes that were never touched would come
// from the zero page and cost no page faults, which no converter's output
// can do without. They
// differ in how (KEDRA_FLOOR_KIND, set when the floor is built):
//   1  blocks: the listing read, and the bytes written, in blocks of 512, to a
//      temporary file created beside the output and renamed over it;
//   2  one write: the listing read in pieces of 64 KiB (one read for a
//      listing of 1000 records: a short read ends a regular file), the bytes
//      written in one write, to a temporary file renamed over the output;
//   3  anonymous: as 2, the temporary file made anonymous (O_TMPFILE), then
//      given its name (linkat) and renamed over the output.
// Run without arguments, like kedraf:
//   KEDRA_FLOOR_LISTING  the listing to read (default STATIONS)
//   KEDRA_FLOOR_BYTES    the bytes to write (default 49152, at most 65536)
//   KEDRA_FLOOR_OUTPUT   the file to replace (default FLOOR.KDR)
// Built with KEDRA_FLOOR_STOP=N, a floor ends at its stage N instead (1 the
// start of main, 2 the listing read, 3 the bytes laid out, 4 the temporary
// file made, 5 the bytes written), for bench/stage_bench.sh; floor (c) then
// leaves no temporary file behind, its file being anonymous until linked.
// Built with one of these, a floor does one kind of work more, so that
// bench/stage_bench.sh can tell what each kind costs a run:
//   KEDRA_FLOOR_EXTRA_PAGES=N  N more fresh pages of memory written;
//   KEDRA_FLOOR_EXTRA_CALLS=N  N more cheap system calls (fcntl F_GETFL);
//   KEDRA_FLOOR_EXTRA_LOOPS=N  N more rounds of a short loop (6 instructions
//                              each under callgrind);
//   KEDRA_FLOOR_EXTRA_WINDOWS=N  N more 64 KiB stretches of the program's own
//                              read-only data read, one byte each (each a
//                              page fault of the program's file, as code
//                              first run is).
// No C++ library is used, so that start-up does only what kedraf's does too.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>  // rename
#include <cstdlib>
#include <cstring>  // memset

#ifndef KEDRA_FLOOR_KIND
#define KEDRA_FLOOR_KIND 1
#endif
#ifndef KEDRA_FLOOR_STOP
#define KEDRA_FLOOR_STOP 0
#endif
#ifndef KEDRA_FLOOR_EXTRA_PAGES
#define KEDRA_FLOOR_EXTRA_PAGES 0
#endif
#ifndef KEDRA_FLOOR_EXTRA_CALLS
#define KEDRA_FLOOR_EXTRA_CALLS 0
#endif
#ifndef KEDRA_FLOOR_EXTRA_LOOPS
#define KEDRA_FLOOR_EXTRA_LOOPS 0
#endif
#ifndef KEDRA_FLOOR_EXTRA_WINDOWS
#define KEDRA_FLOOR_EXTRA_WINDOWS 0
#endif

namespace {

constexpr long kBlockSize = 512;
constexpr long kPieceSize = 65536;

// The listing is read here, and the output then laid out over it: no page
// more than the read needs.
char buffer[kPieceSize];

const char* setting(const char* name, const char* otherwise) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : otherwise;
}

// Writes `prefix`, the decimal digits of `number` and `suffix` into `out`
// (room for 64 characters).
void compose(char* out, const char* prefix, long number, const char* suffix) {
  while (*prefix != '\0') *out++ = *prefix++;
  char digits[24];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number > 0 && count < 20);
  while (count > 0) *out++ = digits[--count];
  while (*suffix != '\0') *out++ = *suffix++;
  *out = '\0';
}

bool read_listing(const char* listing) {
  int fd = open(listing, O_RDONLY | O_CLOEXEC);
  if (fd < 0 || close(fd) != 0) return false;
  fd = open(listing, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const long piece = KEDRA_FLOOR_KIND == 1 ? kBlockSize : kPieceSize;
  long got;
  do {
    got = read(fd, buffer, static_cast<std::size_t>(piece));
  } while (KEDRA_FLOOR_KIND == 1 ? got > 0 : got == piece);
  close(fd);
  return got >= 0;
}

// Lays out `bytes` bytes of output as lines of a names file's length, each
// ended by CR LF: every byte written once, as a converter writes its output.
void lay_out(long bytes) {
  constexpr long kLine = 52;
  std::memset(buffer, 'A', static_cast<std::size_t>(bytes));
  for (long end = kLine; end <= bytes; end += kLine) {
    buffer[end - 2] = '\r';
    buffer[end - 1] = '\n';
  }
}

bool write_all(int fd, long bytes) {
  const long piece = KEDRA_FLOOR_KIND == 1 ? kBlockSize : kPieceSize;
  for (long at = 0; at < bytes; at += piece) {
    const long size = bytes - at < piece ? bytes - at : piece;
    if (write(fd, buffer + at, static_cast<std::size_t>(size)) != size) return false;
  }
  return true;
}

constexpr long kPage = 4096;
constexpr long kWindow = 65536;

char extra_pages[KEDRA_FLOOR_EXTRA_PAGES * kPage + 1];

// Read-only data in the program's file: a byte other than zero in each page
// keeps it out of the zero-filled sections.
struct Windows {
  unsigned char bytes[KEDRA_FLOOR_EXTRA_WINDOWS * kWindow + 1];
};
constexpr Windows make_windows() {
  Windows windows{};
  for (long at = 0; at < KEDRA_FLOOR_EXTRA_WINDOWS * kWindow; at += kPage) windows.bytes[at] = 1;
  return windows;
}
constexpr Windows kWindows = make_windows();

// The extra work a floor is built to do.
constexpr bool kExtraWork = KEDRA_FLOOR_EXTRA_PAGES + KEDRA_FLOOR_EXTRA_CALLS +
                                KEDRA_FLOOR_EXTRA_LOOPS + KEDRA_FLOOR_EXTRA_WINDOWS >
                            0;

bool do_extra_work() {
  for (long page = 0; page < KEDRA_FLOOR_EXTRA_PAGES; ++page) extra_pages[page * kPage] = 1;
  for (int call = 0; call < KEDRA_FLOOR_EXTRA_CALLS; ++call) (void)fcntl(0, F_GETFL);
  volatile long sum = 0;
  for (long round = 0; round < KEDRA_FLOOR_EXTRA_LOOPS; ++round) sum = sum + round;
  unsigned seen = 0;
  for (long window = 0; window < KEDRA_FLOOR_EXTRA_WINDOWS; ++window) {
    seen += *static_cast<const volatile unsigned char*>(&kWindows.bytes[window * kWindow]);
  }
  return seen == static_cast<unsigned>(KEDRA_FLOOR_EXTRA_WINDOWS);
}

// Ends the process at stage `n` of a floor built to stop there.
void stage_reached(int n) {
  if (n == KEDRA_FLOOR_STOP) _exit(0);
}

}  // namespace

int main() {
  stage_reached(1);
  // A floor built without extra work has none of its code.
  if (kExtraWork && !do_extra_work()) return 1;
  const char* listing = setting("KEDRA_FLOOR_LISTING", "STATIONS");
  const char* output = setting("KEDRA_FLOOR_OUTPUT", "FLOOR.KDR");
  long bytes = std::atol(setting("KEDRA_FLOOR_BYTES", "49152"));
  if (bytes > kPieceSize) bytes = kPieceSize;
  if (!read_listing(listing)) return 1;
  stage_reached(2);
  lay_out(bytes);
  stage_reached(3);

  // A name of its own beside the output, as kedraf's temporary file has.
  char temp[64];
  compose(temp, ".floor-", getpid(), ".tmp");
#if KEDRA_FLOOR_KIND == 3
  const int fd = open(".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return 1;
  stage_reached(4);
  char self[64];
  compose(self, "/proc/self/fd/", fd, "");
  if (!write_all(fd, bytes)) {
    close(fd);
    return 1;
  }
  stage_reached(5);
  if (linkat(AT_FDCWD, self, AT_FDCWD, temp, AT_SYMLINK_FOLLOW) != 0) {
    close(fd);
    return 1;
  }
#else
  const int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return 1;
  stage_reached(4);
  if (!write_all(fd, bytes)) {
    close(fd);
    unlink(temp);
    return 1;
  }
  stage_reached(5);
#endif
  if (close(fd) != 0 || rename(temp, output) != 0) {
    unlink(temp);
    return 1;
  }
  return 0;
}
