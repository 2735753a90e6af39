#include "host/standard_streams.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace kedra::host {

void open_closed_standard_streams() {
  // One look at all three: a descriptor that is not open answers POLLNVAL.
  // Asked for no event and waiting for none, the look takes no input.
  // Where the look itself fails, each is asked on its own.
  pollfd streams[] = {{STDIN_FILENO, 0, 0}, {STDOUT_FILENO, 0, 0}, {STDERR_FILENO, 0, 0}};
  const bool looked = ::poll(streams, 3, 0) >= 0;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    const bool closed =
        looked ? (streams[fd].revents & POLLNVAL) != 0 : ::fcntl(fd, F_GETFD) < 0 && errno == EBADF;
    if (!closed) continue;
    // The lowest free number is `fd` itself, since the ones below it are
    // open by now. Input gets a descriptor that reads, output one that
    // writes, as the streams would have been.
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

bool standard_error_is_a_terminal() {
  return ::isatty(STDERR_FILENO) == 1;
}

}  // namespace kedra::host
