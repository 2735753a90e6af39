#include "host/posix/raw_mode.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "host/posix/signal_dispositions.h"
#include "host/posix/write_all.h"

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
// the entry. The stop is held while the bytes change, so that its handler
// never sees them half written. `went_below` tells the continue that the
// cursor moved.
struct StopBytes {
  int fd = -1;
  char bytes[64] = {};
  std::size_t length = 0;
  volatile std::sig_atomic_t went_below = 0;
};
StopBytes stop_bytes;
constexpr int kStopSignal[] = {SIGTSTP};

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

void restore_and_stop(int) {
  const int saved_errno = errno;
  if (stop_bytes.fd >= 0 && stop_bytes.length > 0) {
    // Only calls that a handler may make: a descriptor left non-blocking is
    // waited on until it takes every byte.
    write_to_end(stop_bytes.fd, std::string_view(stop_bytes.bytes, stop_bytes.length));
    stop_bytes.went_below = 1;
  }
  if (saved_mode.active != 0) ::tcsetattr(saved_mode.fd, TCSADRAIN, &saved_mode.mode);
  take_default_action(SIGTSTP);  // stops here until SIGCONT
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

// The signals that raw mode asks for: every one whose default action ends
// the process restores the mode and then ends it as the signal would have
// (the faults too, so that a crash leaves a usable terminal); a stop and a
// continue are handled.
void take_signals() {
  set_way_out(restore_terminal);
  for (int signal_number : kEndingSignals) end_by_way_out(signal_number);
  for (int signal_number : kFaultSignals) end_by_way_out(signal_number);
  handle_signal(SIGTSTP, restore_and_stop);
  handle_signal(SIGCONT, note_continued);
}

void give_back_signals() {
  for (int signal_number : kEndingSignals) stop_ending_by_way_out(signal_number);
  for (int signal_number : kFaultSignals) stop_ending_by_way_out(signal_number);
  stop_handling(SIGTSTP);
  stop_handling(SIGCONT);
  set_way_out(nullptr);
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

  take_signals();
  previous_terminate = std::set_terminate(restore_and_terminate);
  static const bool restored_at_exit = std::atexit(restore_at_exit) == 0;
  static_cast<void>(restored_at_exit);

  saved_mode.active = 1;
  if (::tcsetattr(fd, TCSADRAIN, &mode) != 0) {
    // The terminal stays in its own mode, so nothing is left to restore.
    saved_mode.active = 0;
    give_back_signals();
    std::set_terminate(previous_terminate);
  }
  active_ = saved_mode.active != 0;
}

RawModeGuard::~RawModeGuard() {
  if (!active_) return;
  restore_terminal();
  give_back_signals();
  std::set_terminate(previous_terminate);
}

void RawModeGuard::resume() {
  if (active_ && saved_mode.active != 0) ::tcsetattr(saved_mode.fd, TCSADRAIN, &saved_mode.raw);
}

void set_stop_target(int fd) {
  stop_bytes.fd = fd;
}

void set_stop_bytes(std::string_view bytes) {
  SignalsHeld stops(kStopSignal);
  stop_bytes.length = std::min(bytes.size(), sizeof stop_bytes.bytes);
  std::memcpy(stop_bytes.bytes, bytes.data(), stop_bytes.length);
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
  handle_signal(SIGWINCH, note_resized);
}

void stop_noting_resizes() {
  stop_handling(SIGWINCH);
}

}  // namespace kedra::host
