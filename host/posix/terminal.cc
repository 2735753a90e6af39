#include "host/posix/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <string>

#include "host/code_page_437.h"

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
// would have (SIGPIPE: the console output went into a pipe whose reader is
// gone; the faults too, so that a crash leaves a usable terminal), then
// SIGTSTP and SIGCONT.
constexpr int kGuardedSignals[] = {SIGTERM, SIGHUP,  SIGQUIT,   SIGINT,  SIGPIPE, SIGUSR1,
                                   SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL,
                                   SIGPWR,  SIGSYS,  SIGSEGV,   SIGBUS,  SIGFPE,  SIGILL,
                                   SIGABRT, SIGTRAP, SIGTSTP,   SIGCONT};
constexpr std::size_t kRestoringSignals = std::size(kGuardedSignals) - 2;
struct sigaction previous_actions[std::size(kGuardedSignals)];
struct sigaction previous_winch;
std::terminate_handler previous_terminate = nullptr;

void wake_main_loop() {
  if (wake_pipe[1] < 0) return;
  const int saved_errno = errno;
  [[maybe_unused]] const ssize_t ignored = ::write(wake_pipe[1], "", 1);
  errno = saved_errno;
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
    [[maybe_unused]] const ssize_t ignored =
        ::write(stop_bytes.fd, stop_bytes.bytes[in_use], stop_bytes.length[in_use]);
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

void handle(int signal_number, void (*handler)(int), int flags, struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  ::sigaction(signal_number, nullptr, previous);
  // A signal that the caller ignores (nohup, a pipeline) stays ignored.
  if (previous->sa_handler != SIG_IGN) ::sigaction(signal_number, &action, nullptr);
}

// Whether the characters of the user's locale are UTF-8; the program's own
// locale stays "C". The codeset is read from the locale's name where it has
// one ("de_DE.UTF-8", "C.utf8"): a statically linked program cannot load
// the locale itself, and the name is what the terminal was set up with.
bool locale_is_utf8() {
  const char* name = nullptr;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    name = std::getenv(variable);
    if (name != nullptr && *name != '\0') break;
  }
  if (name != nullptr) {
    const std::string_view full(name);
    const std::size_t point = full.find('.');
    if (point != std::string_view::npos) {
      std::string codeset;
      for (char c : full.substr(point + 1, full.find('@') - point - 1)) {
        if (c != '-')
          codeset.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
      }
      return codeset == "utf8";
    }
  }
  const locale_t user = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (user == static_cast<locale_t>(nullptr)) return false;
  const bool utf8 = std::strcmp(::nl_langinfo_l(CODESET, user), "UTF-8") == 0;
  ::freelocale(user);
  return utf8;
}

// Where the dialogue is shown beside a redirected output: the controlling
// terminal, or, for a program without one (setsid), the terminal that
// standard input is.
int open_echo_terminal() {
  const int tty = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (tty >= 0) return tty;
  const char* own = ::ttyname(STDIN_FILENO);
  return own != nullptr ? ::open(own, O_WRONLY | O_NOCTTY | O_CLOEXEC) : -1;
}

std::size_t columns_of(int fd) {
  winsize size{};
  if (fd < 0 || ::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
  return size.ws_col;
}

}  // namespace

void restore_terminal() {
  if (saved_mode.active == 0) return;
  saved_mode.active = 0;
  ::tcsetattr(saved_mode.fd, TCSADRAIN, &saved_mode.mode);
}

namespace {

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

TerminalIo::TerminalIo(Use use)
    : input_redirected_(::isatty(STDIN_FILENO) == 0),
      output_redirected_(::isatty(STDOUT_FILENO) == 0),
      utf8_(locale_is_utf8()),
      columns_(80),
      decoder_(input_redirected_ ? KeyDecoder::Input::Redirected
               : utf8_           ? KeyDecoder::Input::Utf8Terminal
                                 : KeyDecoder::Input::Terminal) {
  if (use == Use::OutputOnly) {
    std::signal(SIGINT, SIG_IGN);
    return;
  }
  if (!input_redirected_) {
    raw_.emplace(STDIN_FILENO);
    // What was typed before raw mode is still queued; the terminal's own
    // mode has made each CR in it an LF.
    int queued = 0;
    if (raw_->active() && ::ioctl(STDIN_FILENO, FIONREAD, &queued) == 0 && queued > 0)
      typed_before_raw_mode_ = static_cast<std::size_t>(queued);
    if (output_redirected_) echo_fd_ = open_echo_terminal();
  }
  size_fd_ = !output_redirected_ ? STDOUT_FILENO : echo_fd_;
  if (raw_ && raw_->active()) stop_bytes.fd = size_fd_;
  // SIGCONT and SIGWINCH get the key wait out of its poll through the pipe.
  if ((raw_ || size_fd_ >= 0) && ::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) == 0 && size_fd_ >= 0) {
    handle(SIGWINCH, note_resized, SA_RESTART, &previous_winch);
    resize_noted_ = true;
  }
  columns_ = columns_of(size_fd_);
}

TerminalIo::~TerminalIo() {
  stop_bytes.fd = -1;
  if (resize_noted_) ::sigaction(SIGWINCH, &previous_winch, nullptr);
  raw_.reset();
  for (int& end : wake_pipe) {
    if (end >= 0) ::close(end);
    end = -1;
  }
  if (echo_fd_ >= 0) ::close(echo_fd_);
}

void TerminalIo::show(int fd, std::string_view bytes) {
  if (!utf8_) return write_all(fd, bytes);
  std::string shown;
  shown.reserve(bytes.size());
  append_as_utf8(bytes, shown);
  write_all(fd, shown);
}

void TerminalIo::write_output(std::string_view bytes) {
  if (output_redirected_) return write_all(STDOUT_FILENO, bytes);
  show(STDOUT_FILENO, bytes);
}

void TerminalIo::write_echo(std::string_view bytes) {
  if (echo_fd_ >= 0) show(echo_fd_, bytes);
}

// A stop and continue, or a new width, since the last look.
std::optional<Key> TerminalIo::what_happened() {
  if (continued != 0) {
    continued = 0;
    const bool went_below = stop_bytes.went_below != 0;
    stop_bytes.went_below = 0;
    if (raw_) raw_->resume();
    columns_ = columns_of(size_fd_);
    return Key{went_below ? KeyKind::Continued : KeyKind::ContinuedInPlace};
  }
  if (resized != 0) {
    resized = 0;
    const std::size_t now = columns_of(size_fd_);
    if (now != columns_) {
      columns_ = now;
      return Key{KeyKind::Resized};
    }
  }
  return std::nullopt;
}

void TerminalIo::read_input() {
  char bytes[512];
  const ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
  if (got < 0 && errno == EINTR) return;
  if (got <= 0) {
    input_ended_ = true;
    return;
  }
  const auto now = KeyDecoder::Clock::now();
  std::string_view input(bytes, static_cast<std::size_t>(got));
  const std::size_t early = std::min(typed_before_raw_mode_, input.size());
  decoder_.feed_typed_before_raw_mode(input.substr(0, early), now);
  decoder_.feed(input.substr(early), now);
  typed_before_raw_mode_ -= early;
}

std::optional<Key> TerminalIo::read_key() {
  using Clock = KeyDecoder::Clock;
  for (;;) {
    if (std::optional<Key> key = decoder_.next(Clock::now())) return key;
    if (input_ended_) return decoder_.next_at_end();
    if (std::optional<Key> event = what_happened()) return event;
    int wait = -1;
    if (const auto deadline = decoder_.deadline()) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
      wait = static_cast<int>(std::max<long>(left.count(), 0));
    }
    pollfd ready[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
    const int polled = ::poll(ready, wake_pipe[0] >= 0 ? 2 : 1, wait);
    if (polled < 0 && errno != EINTR) {
      input_ended_ = true;  // a keyboard that cannot be waited on gives no keys
      continue;
    }
    if (polled <= 0) continue;
    if ((ready[1].revents & POLLIN) != 0) {
      char drained[64];
      while (::read(wake_pipe[0], drained, sizeof drained) > 0) {
      }
    }
    // A closed standard input (POLLNVAL) is read too: the read's failure
    // ends the input, where waiting again would spin.
    if ((ready[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0) read_input();
  }
}

void TerminalIo::discard_type_ahead() {
  if (input_redirected_) return;
  ::tcflush(STDIN_FILENO, TCIFLUSH);
  decoder_.clear();
  typed_before_raw_mode_ = 0;
}

void TerminalIo::pause() {
  timespec rest{0, 500'000'000};
  while (::nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
}

void TerminalIo::wait_for_key() {
  while (wait_for_key_or_continue()) {
  }
}

std::optional<Key> TerminalIo::wait_for_key_or_continue() {
  if (input_redirected_) return std::nullopt;
  std::optional<RawModeGuard> for_the_key;
  if (!raw_) for_the_key.emplace(STDIN_FILENO);
  for (;;) {
    const std::optional<Key> key = read_key();
    if (!key) return std::nullopt;
    if (key->kind == KeyKind::Continued || key->kind == KeyKind::ContinuedInPlace) return key;
    if (key->kind != KeyKind::Resized) return std::nullopt;
  }
}

void TerminalIo::set_stop_bytes(std::string_view bytes) {
  const int spare = 1 - stop_bytes.current;
  const std::size_t length = std::min(bytes.size(), sizeof stop_bytes.bytes[spare]);
  std::memcpy(stop_bytes.bytes[spare], bytes.data(), length);
  stop_bytes.length[spare] = length;
  stop_bytes.current = spare;
}

}  // namespace kedra::host
