#include "host/posix/raw_mode.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>

#include "host/posix/exit_signals.h"

namespace kedra::host {
namespace {

// What the signal handlers need, kept where they can reach it.
struct SavedMode {
  int fd = -1;
  termios mode{};  // the terminal's own
  termios raw{};
  volatile std::sig_atomic_t active = 0;
};
SavedMode saved_mode;

// Set by SIGCONT and SIGWINCH for the main loop, which the byte written to
// the wake pipe gets out of its poll.
volatile std::sig_atomic_t continued = 0;
volatile std::sig_atomic_t resized = 0;
int wake_pipe[2] = {-1, -1};

// What a stop by Ctrl-Z writes first, so that the shell's words go below
// the entry: two buffers, the one in use named by `current`, so that the
// handler never sees one half written. `went_below` tells the continue
// that the cursor moved.
struct StopBytes {
  int fd = -1;
  char bytes[2][64] = {};
  std::size_t length[2] = {0, 0};
  volatile std::sig_atomic_t current = 0;
  volatile std::sig_atomic_t went_below = 0;
};
StopBytes stop_bytes;

// The signals that raw mode handles: first every one whose default action
// ends the process, which restores the mode and then ends it as the signal
// would have (the faults too, so that a crash leaves a usable terminal;
// SIGPIPE is ignored before, and stays so), then SIGTSTP and SIGCONT.
constexpr int kFaultSignals[] = {SIGSYS, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};
constexpr auto kGuardedSignals = [] {
  std::array<int, std::size(kEndingSignals) + std::size(kFaultSignals) + 2> all{};
  std::size_t at = 0;
  for (int signal : kEndingSignals) all[at++] = signal;
  for (int signal : kFaultSignals) all[at++] = signal;
  all[at++] = SIGTSTP;
  all[at++] = SIGCONT;
  return all;
}();
constexpr std::size_t kRestoringSignals = std::size(kGuardedSignals) - 2;
struct sigaction previous_actions[std::size(kGuardedSignals)];
struct sigaction previous_winch;
std::terminate_handler previous_terminate = nullptr;

// Puts the terminal back into the mode it had before raw mode was entered;
// nothing when raw mode is not on. Safe to call more than once and from a
// signal handler.
void restore_terminal() {
  if (saved_mode.active == 0) return;
  saved_mode.active = 0;
  ::tcsetattr(saved_mode.fd, TCSADRAIN, &saved_mode.mode);
}

void wake_main_loop() {
  if (wake_pipe[1] < 0) return;
  const int saved_errno = errno;
  [[maybe_unused]] const ssize_t ignored = ::write(wake_pipe[1], "", 1);
  errno = saved_errno;
}

// Writes `length` bytes to `fd` with the calls that a signal handler may
// make, waiting while a descriptor left non-blocking takes no more.
void write_in_handler(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, bytes, length);
    if (written > 0) {
      bytes += written;
      length -= static_cast<std::size_t>(written);
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{fd, POLLOUT, 0};
      ::poll(&ready, 1, -1);
    } else if (written == 0 || errno != EINTR) {
      return;
    }
  }
}

void restore_and_reraise(int signal_number) {
  restore_terminal();
  // The handler was reset to the default on entry and the signal is not
  // blocked, so this ends the process as the signal would have.
  std::raise(signal_number);
}

void restore_and_stop(int) {
  const int saved_errno = errno;
  const int in_use = stop_bytes.current;
  if (stop_bytes.fd >= 0 && stop_bytes.length[in_use] > 0) {
    write_in_handler(stop_bytes.fd, stop_bytes.bytes[in_use], stop_bytes.length[in_use]);
    stop_bytes.went_below = 1;
  }
  if (saved_mode.active != 0) ::tcsetattr(saved_mode.fd, TCSADRAIN, &saved_mode.mode);
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction own {};
  ::sigaction(SIGTSTP, &stop, &own);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  ::raise(SIGTSTP);  // stops here until SIGCONT
  ::sigaction(SIGTSTP, &own, nullptr);
  // In a process group that no shell controls the stop is dropped, and no
  // SIGCONT comes: raw mode is taken again all the same.
  continued = 1;
  wake_main_loop();
  errno = saved_errno;
}

void note_continued(int) {
  continued = 1;
  wake_main_loop();
}

void note_resized(int) {
  resized = 1;
  wake_main_loop();
}

void restore_and_terminate() {
  restore_terminal();
  if (previous_terminate != nullptr) previous_terminate();
  std::abort();
}

void restore_at_exit() {
  restore_terminal();
}

void handle(int signal_number, void (*handler)(int), int flags, struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  ::sigaction(signal_number, nullptr, previous);
  // A signal that the caller ignores (nohup, a pipeline) stays ignored.
  if (previous->sa_handler != SIG_IGN) ::sigaction(signal_number, &action, nullptr);
}

// The signal actions and the terminate handler as they were before the guard.
void give_back_handlers() {
  for (std::size_t i = 0; i < std::size(kGuardedSignals); ++i) {
    ::sigaction(kGuardedSignals[i], &previous_actions[i], nullptr);
  }
  std::set_terminate(previous_terminate);
}

}  // namespace

RawModeGuard::RawModeGuard(int fd) {
  if (saved_mode.active != 0) return;
  termios mode{};
  if (::tcgetattr(fd, &mode) != 0) return;
  saved_mode.fd = fd;
  saved_mode.mode = mode;
  mode.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  mode.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  mode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  mode.c_cflag |= CS8;
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  saved_mode.raw = mode;

  for (std::size_t i = 0; i < kRestoringSignals; ++i) {
    handle(kGuardedSignals[i], restore_and_reraise, SA_RESETHAND | SA_NODEFER,
           &previous_actions[i]);
  }
  handle(SIGTSTP, restore_and_stop, SA_RESTART, &previous_actions[kRestoringSignals]);
  handle(SIGCONT, note_continued, SA_RESTART, &previous_actions[kRestoringSignals + 1]);
  previous_terminate = std::set_terminate(restore_and_terminate);
  static const bool restored_at_exit = std::atexit(restore_at_exit) == 0;
  static_cast<void>(restored_at_exit);

  saved_mode.active = 1;
  if (::tcsetattr(fd, TCSADRAIN, &mode) != 0) {
    // The terminal stays in its own mode, so nothing is left to restore.
    saved_mode.active = 0;
    give_back_handlers();
  }
  active_ = saved_mode.active != 0;
}

RawModeGuard::~RawModeGuard() {
  if (!active_) return;
  restore_terminal();
  give_back_handlers();
}

void RawModeGuard::resume() {
  if (active_ && saved_mode.active != 0) ::tcsetattr(saved_mode.fd, TCSADRAIN, &saved_mode.raw);
}

void set_stop_target(int fd) {
  stop_bytes.fd = fd;
}

void set_stop_bytes(std::string_view bytes) {
  const int spare = 1 - stop_bytes.current;
  const std::size_t length = std::min(bytes.size(), sizeof stop_bytes.bytes[spare]);
  std::memcpy(stop_bytes.bytes[spare], bytes.data(), length);
  stop_bytes.length[spare] = length;
  stop_bytes.current = spare;
}

JobEvents take_job_events() {
  JobEvents events;
  if (continued != 0) {
    continued = 0;
    events.continued = true;
    events.went_below = stop_bytes.went_below != 0;
    stop_bytes.went_below = 0;
  }
  if (resized != 0) {
    resized = 0;
    events.resized = true;
  }
  return events;
}

bool open_wake_pipe() {
  return wake_pipe[0] >= 0 || ::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) == 0;
}

void close_wake_pipe() {
  for (int& end : wake_pipe) {
    if (end >= 0) ::close(end);
    end = -1;
  }
}

int wake_fd() {
  return wake_pipe[0];
}

void drain_wake_pipe() {
  char drained[64];
  while (wake_pipe[0] >= 0 && ::read(wake_pipe[0], drained, sizeof drained) > 0) {
  }
}

void note_resizes() {
  handle(SIGWINCH, note_resized, SA_RESTART, &previous_winch);
}

void stop_noting_resizes() {
  ::sigaction(SIGWINCH, &previous_winch, nullptr);
}

}  // namespace kedra::host
