#include "host/posix/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <iterator>

namespace kedra::host {
namespace {

// What restore_terminal() needs, kept where a signal handler can reach it.
struct SavedMode {
  int fd = -1;
  termios mode{};
  volatile std::sig_atomic_t active = 0;
};
SavedMode saved_mode;

// SIGPIPE: the console output went into a pipe whose reader is gone.
constexpr int kRestoringSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGABRT, SIGPIPE};
struct sigaction previous_actions[sizeof kRestoringSignals / sizeof kRestoringSignals[0]];
std::terminate_handler previous_terminate = nullptr;

void restore_and_reraise(int signal_number) {
  restore_terminal();
  // The handler was reset to the default on entry and the signal is not
  // blocked, so this ends the process as the signal would have.
  std::raise(signal_number);
}

void restore_and_terminate() {
  restore_terminal();
  if (previous_terminate != nullptr) previous_terminate();
  std::abort();
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;  // the console writes never fail the run
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

void restore_terminal() {
  if (saved_mode.active == 0) return;
  saved_mode.active = 0;
  ::tcsetattr(saved_mode.fd, TCSADRAIN, &saved_mode.mode);
}

RawModeGuard::RawModeGuard(int fd) {
  if (saved_mode.active != 0) return;
  termios mode{};
  if (::tcgetattr(fd, &mode) != 0) return;
  saved_mode.fd = fd;
  saved_mode.mode = mode;
  mode.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  mode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  mode.c_cflag |= CS8;
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;

  struct sigaction action {};
  action.sa_handler = restore_and_reraise;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (std::size_t i = 0; i < std::size(kRestoringSignals); ++i) {
    ::sigaction(kRestoringSignals[i], nullptr, &previous_actions[i]);
    // A signal that the caller ignores (nohup, a pipeline) stays ignored.
    if (previous_actions[i].sa_handler != SIG_IGN)
      ::sigaction(kRestoringSignals[i], &action, nullptr);
  }
  previous_terminate = std::set_terminate(restore_and_terminate);

  saved_mode.active = 1;
  if (::tcsetattr(fd, TCSADRAIN, &mode) != 0) {
    saved_mode.active = 0;
  }
  active_ = saved_mode.active != 0;
}

RawModeGuard::~RawModeGuard() {
  if (!active_) return;
  restore_terminal();
  for (std::size_t i = 0; i < std::size(kRestoringSignals); ++i) {
    ::sigaction(kRestoringSignals[i], &previous_actions[i], nullptr);
  }
  std::set_terminate(previous_terminate);
}

TerminalIo::TerminalIo(Use use)
    : input_redirected_(::isatty(STDIN_FILENO) == 0),
      output_redirected_(::isatty(STDOUT_FILENO) == 0),
      decoder_(!input_redirected_) {
  if (use == Use::OutputOnly) {
    std::signal(SIGINT, SIG_IGN);
    return;
  }
  if (!input_redirected_) {
    raw_.emplace(STDIN_FILENO);
    if (output_redirected_) echo_fd_ = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  }
}

TerminalIo::~TerminalIo() {
  raw_.reset();
  if (echo_fd_ >= 0) ::close(echo_fd_);
}

void TerminalIo::write_output(std::string_view bytes) {
  write_all(STDOUT_FILENO, bytes);
}

void TerminalIo::write_echo(std::string_view bytes) {
  if (echo_fd_ >= 0) write_all(echo_fd_, bytes);
}

std::optional<Key> TerminalIo::read_key() {
  using Clock = KeyDecoder::Clock;
  for (;;) {
    if (std::optional<Key> key = decoder_.next(Clock::now())) return key;
    if (input_ended_) return decoder_.next_at_end();
    if (const auto deadline = decoder_.deadline()) {
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
      pollfd input{STDIN_FILENO, POLLIN, 0};
      const int ready = ::poll(&input, 1, static_cast<int>(std::max<long>(wait.count(), 0)));
      if (ready <= 0) continue;  // settled by the clock, or interrupted
    }
    char bytes[512];
    const ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
    if (got > 0) {
      decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(got)), Clock::now());
    } else if (got == 0 || errno != EINTR) {
      input_ended_ = true;
    }
  }
}

void TerminalIo::discard_type_ahead() {
  if (input_redirected_) return;
  ::tcflush(STDIN_FILENO, TCIFLUSH);
  decoder_.clear();
}

void TerminalIo::pause() {
  timespec rest{0, 500'000'000};
  while (::nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
}

void TerminalIo::wait_for_key() {
  if (input_redirected_) return;
  std::optional<RawModeGuard> for_the_key;
  if (!raw_) for_the_key.emplace(STDIN_FILENO);
  read_key();
}

}  // namespace kedra::host
