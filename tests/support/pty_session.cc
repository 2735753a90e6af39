/*
 * Runs a program on a pseudo-terminal so that a test can type to it and see its screen. The
 * constructor opens the terminal pair and forks; the child sets up its descriptors and environment
 * and then executes the program. The waits run through wait_until, which keeps reading output into
 * the log and the emulated screen, sends the emulator's answers when they are due and collects the
 * child's status. pid_ is the direct child and program_ the program itself; they differ under job
 * control, where a small shell stands between. Once status_ is set the child has been reaped and
 * must not be signalled.
 */
#include "tests/support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace kedra::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Under job control the child is a small shell: the program runs in a
// process group of its own in the foreground, its process id goes to the
// test through `report_fd`, and the shell ends as the program ends. The
// program's side returns and goes on to start the program.
void run_under_shell(int report_fd) {
  const pid_t program = ::fork();
  // Both sides call setpgid, so the group exists whichever of them runs first.
  if (program == 0) {
    ::setpgid(0, 0);
    // The program has just left the foreground group, and tcsetpgrp from a background group raises
    // SIGTTOU, which would stop it here. The default comes back afterwards because an ignored
    // signal stays ignored across exec.
    std::signal(SIGTTOU, SIG_IGN);
    ::tcsetpgrp(STDIN_FILENO, ::getpid());
    std::signal(SIGTTOU, SIG_DFL);
    ::close(report_fd);
    return;
  }
  ::setpgid(program, program);
  // The constructor waits for this id at the other end of the pipe.
  [[maybe_unused]] const ssize_t reported = ::write(report_fd, &program, sizeof program);
  ::close(report_fd);
  int status = 0;
  while (::waitpid(program, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    // The shell dies of the same signal, so that exit_signal() reports what ended the program. The
    // default action is needed first, as the shell may have inherited the signal as ignored.
    std::signal(WTERMSIG(status), SIG_DFL);
    ::kill(::getpid(), WTERMSIG(status));
  }
  ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 125);
}

[[noreturn]] void start_child(const std::vector<std::string>& argv, const PtyOptions& options,
                              int slave, int report_fd) {
  ::setsid();
  // Only a session leader can take a controlling terminal, hence setsid first.
  if (!options.no_controlling_terminal) ::ioctl(slave, TIOCSCTTY, 0);
  // An empty path stands for the terminal itself.
  auto open_or = [slave](const std::string& path, int flags) {
    return path.empty() ? slave : ::open(path.c_str(), flags, 0644);
  };
  ::dup2(open_or(options.stdin_path, O_RDONLY), STDIN_FILENO);
  ::dup2(open_or(options.stdout_path, O_WRONLY | O_CREAT | O_TRUNC), STDOUT_FILENO);
  int pipe_ends[2];
  // A pipe whose read end is closed: the first write to standard output meets a reader that has
  // gone. This replaces whatever stdout_path gave.
  if (options.stdout_reader_gone && ::pipe(pipe_ends) == 0) {
    ::close(pipe_ends[0]);
    ::dup2(pipe_ends[1], STDOUT_FILENO);
    ::close(pipe_ends[1]);
    std::signal(SIGPIPE, SIG_DFL);  // as a shell's pipeline would have it
  }
  // Comes after the SIGPIPE default above, so a test that lists SIGPIPE here still gets it
  // ignored. Ignored signals stay so through exec.
  for (int signal_number : options.ignored_signals) std::signal(signal_number, SIG_IGN);
  ::dup2(slave, STDERR_FILENO);
  // A slave numbered 0 to 2 is itself a standard descriptor now and has to stay open.
  if (slave > STDERR_FILENO) ::close(slave);
  // Closed only after the redirections, which would otherwise fill these numbers again.
  for (int fd : options.closed_descriptors) ::close(fd);
  if (!options.working_directory.empty() && ::chdir(options.working_directory.c_str()) != 0) {
    ::_exit(126);
  }
  // The flag belongs to the open file, not the descriptor: when standard input is the terminal,
  // the other descriptors made from the slave share it, the test's own included.
  if (options.nonblocking)
    ::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
  ::setenv("TERM", options.term.c_str(), 1);
  if (options.utf8) ::setenv("LC_ALL", "C.UTF-8", 1);
  // putenv keeps the pointer instead of copying, which holds here because the options live until
  // exec. Coming last, these settings can override TERM and LC_ALL.
  for (const std::string& setting : options.environment)
    ::putenv(const_cast<char*>(setting.c_str()));
  // Only the program's side returns from this call; the shell's side exits inside it.
  if (options.job_control) run_under_shell(report_fd);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  ::execv(args[0], args.data());
  ::_exit(127);
}

}  // namespace

// Compares the flags and control characters one by one; line speeds are not looked at.
bool same_mode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

PtySession::PtySession(std::vector<std::string> argv, PtyOptions options)
    : screen_(options.rows, options.columns, options.utf8),
      answers_(options.answers),
      answer_delay_(options.answer_delay) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  // With reported_columns of 0 or more, the program is told a width that may differ from the
  // emulated screen's.
  size.ws_col = static_cast<unsigned short>(options.reported_columns >= 0 ? options.reported_columns
                                                                          : options.columns);
  if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
    log_ += "openpty failed: " + std::string(std::strerror(errno)) + "\n";
    return;
  }
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::ioctl(slave_, TIOCSWINSZ, &size);
  ::tcgetattr(slave_, &mode_before_);
  // Typed before the program starts: the terminal's own mode takes them.
  send(options.typed_before_start);
  // -1 means there is no pipe, and so no shell in between.
  int report[2] = {-1, -1};
  if (options.job_control && ::pipe(report) != 0) log_ += "pipe failed\n";
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(master_);
    if (report[0] >= 0) ::close(report[0]);
    start_child(argv, options, slave_, report[1]);
  }
  program_ = pid_;
  // The test's copy of the write end must be closed first, or the read would never see end of file
  // if the child ended before reporting. In that case the read falls short and program_ becomes
  // -1.
  if (report[0] >= 0) {
    ::close(report[1]);
    if (::read(report[0], &program_, sizeof program_) != sizeof program_) program_ = -1;
    ::close(report[0]);
  }
}

PtySession::~PtySession() {
  if (pid_ > 0 && !status_) {
    // The program goes first: it has a process group of its own, and killing the shell alone would
    // leave it running.
    if (program_ > 0 && program_ != pid_) ::kill(program_, SIGKILL);
    ::kill(pid_, SIGKILL);
    reap(true);
  }
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
}

void PtySession::send(std::string_view bytes) {
  log_ += "\n>>> sent: " + escaped(bytes) + "\n";
  // A write may take only part of the bytes, so the rest is sent in further turns.
  while (!bytes.empty()) {
    const ssize_t written = ::write(master_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      log_ += "write failed: " + std::string(std::strerror(errno)) + "\n";
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void PtySession::send_without_reading(std::string_view bytes) {
  log_ += "\n>>> sent, the screen not read: " + escaped(bytes) + "\n";
  // Without blocking, a full input queue gives EAGAIN, and the loop can then let the program's
  // output through instead of hanging.
  const int flags = ::fcntl(master_, F_GETFL);
  ::fcntl(master_, F_SETFL, flags | O_NONBLOCK);
  // The program sleeps with keys waiting for it only when it waits for its
  // output to be read: that is read then, a piece at a time.
  const auto read_if_stuck = [&] {
    int waiting = 0;
    ::ioctl(slave_, FIONREAD, &waiting);
    const char state = program_state();
    if (state == 'S' && waiting > 0) read_available(Duration(0));
    // True once no key is waiting and the program is not running. A program that has ended reads
    // as '?' or a zombie and also counts, so the wait below need not last to its deadline.
    return state != 'R' && waiting == 0;
  };
  while (!bytes.empty()) {
    const ssize_t written = ::write(master_, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EAGAIN) {
      pollfd room{master_, POLLOUT, 0};
      if (::poll(&room, 1, 20) == 0) read_if_stuck();
    } else if (errno != EINTR) {
      log_ += "write failed: " + std::string(std::strerror(errno)) + "\n";
      break;
    }
  }
  ::fcntl(master_, F_SETFL, flags);
  // Until the program has taken every key and waits for more.
  const auto deadline = Clock::now() + kDefaultWait;
  while (!read_if_stuck() && Clock::now() < deadline) ::poll(nullptr, 0, 1);
}

void PtySession::write_to_terminal(std::string_view bytes) {
  log_ += "\n>>> written to the terminal: " + escaped(bytes) + "\n";
  // Written at the slave side, the bytes reach the master like program output, and a later read
  // shows them on the screen.
  if (::write(slave_, bytes.data(), bytes.size()) < 0) log_ += "write failed\n";
}

void PtySession::resize(int columns) {
  log_ += "\n>>> resized to " + std::to_string(columns) + " columns\n";
  // What the program wrote for the old width is shown at that width.
  read_available(Duration(0));
  winsize size{};
  size.ws_row = static_cast<unsigned short>(screen_.rows());
  size.ws_col = static_cast<unsigned short>(columns);
  // The emulator changes before the terminal does, so that whatever the program writes on learning
  // the new size is shown at the new width.
  screen_.resize(screen_.rows(), columns);
  ::ioctl(master_, TIOCSWINSZ, &size);
}

char PtySession::program_state() const {
  const std::string stat_path = "/proc/" + std::to_string(program_) + "/stat";
  char text[512] = {};
  const int fd = ::open(stat_path.c_str(), O_RDONLY);
  if (fd < 0) return '?';
  const ssize_t got = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  // The state letter follows the name in parentheses. The name may hold parentheses and blanks
  // itself, so the last one counts: "12 (a) b) S 1" gives S.
  const char* after_name = got > 0 ? std::strrchr(text, ')') : nullptr;
  return after_name != nullptr && after_name[1] != '\0' ? after_name[2] : '?';
}

bool PtySession::wait_for_stopped(bool stopped, Duration wait) {
  return wait_until(
      [&] {
        const char state = program_state();
        // An unreadable state proves neither case, so a vanished program does not pass as one that
        // goes on.
        return state != '?' && (state == 'T') == stopped;
      },
      wait);
}

void PtySession::read_available(Duration wait) {
  pollfd input{master_, POLLIN, 0};
  // Waits at most `wait` milliseconds for output to begin, then takes a single piece of up to 4096
  // bytes.
  if (::poll(&input, 1, static_cast<int>(wait.count())) <= 0) return;
  char bytes[4096];
  const ssize_t got = ::read(master_, bytes, sizeof bytes);
  if (got <= 0) return;  // EIO once the child's side is gone
  const std::string_view received(bytes, static_cast<std::size_t>(got));
  log_ += escaped(received);
  received_ += received;
  screen_.feed(received);
  const std::string answers = screen_.take_answers();
  if (!answers_ || answers.empty()) return;
  // Each answer gets the same delay, so the queue stays in order of due time and looking at its
  // front is enough.
  answers_due_.emplace_back(Clock::now() + answer_delay_, answers);
  send_due_answers();
}

void PtySession::send_due_answers() {
  while (!answers_due_.empty() && answers_due_.front().first <= Clock::now()) {
    // After the program's end an answer would be the shell's to read.
    reap(false);
    if (status_) ++answers_after_exit_;
    send(answers_due_.front().second);
    answers_due_.erase(answers_due_.begin());
  }
}

bool PtySession::wait_for_answers(Duration wait) {
  return wait_until([&] { return answers_due_.empty(); }, wait);
}

void PtySession::reap(bool block) {
  // A reaped child's id may be given to another process, so it is waited for only until its status
  // is known.
  if (pid_ <= 0 || status_) return;
  int status = 0;
  if (::waitpid(pid_, &status, block ? 0 : WNOHANG) == pid_) status_ = status;
}

bool PtySession::wait_until(const std::function<bool()>& condition, Duration wait) {
  const auto deadline = Clock::now() + wait;
  for (;;) {
    // Tested before the deadline, so that even a wait of zero checks the condition once.
    if (condition()) return true;
    const auto left = std::chrono::duration_cast<Duration>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    // Short slices of 20 ms at most, so that due answers and the child's end are noticed while the
    // program is silent.
    read_available(std::min(left, Duration(20)));
    send_due_answers();
    reap(false);
  }
}

bool PtySession::wait_for_quiet(Duration quiet, Duration wait) {
  std::size_t seen = log_.size();
  auto since = Clock::now();
  return wait_until(
      [&] {
        // The log grows with bytes sent as well as received, so an answer to the program also
        // starts the quiet time anew.
        if (log_.size() != seen) {
          seen = log_.size();
          since = Clock::now();
        }
        return Clock::now() - since >= quiet;
      },
      wait);
}

bool PtySession::screen_has(std::string_view text) const {
  for (int r = 0; r < screen_.rows(); ++r) {
    // Looks within single rows: text that wraps onto the next row is not found.
    if (screen_.row(r).find(text) != std::string::npos) return true;
  }
  return false;
}

bool PtySession::wait_for_text(std::string_view text, Duration wait) {
  return wait_until([&] { return screen_has(text); }, wait);
}

bool PtySession::press_until_exit(std::string_view key) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    send(key);
    // 50 tries of 200 ms each give the program about 10 seconds to end.
    if (wait_for_exit(Duration(200))) return true;
  }
  return false;
}

bool PtySession::wait_for_exit(Duration wait) {
  if (!wait_until([&] { return status_.has_value(); }, wait)) return false;
  // What the program wrote just before it ended can reach the master side
  // a moment later: read until it has been quiet for a while.
  pollfd input{master_, POLLIN, 0};
  while (::poll(&input, 1, 100) > 0 && (input.revents & POLLIN) != 0) {
    const std::size_t before = log_.size();
    read_available(Duration(0));
    // Nothing was added, so the read failed or was empty; going on could loop without end.
    if (log_.size() == before) break;
  }
  return true;
}

int PtySession::exit_code() const {
  // -1 while the child still runs and also when a signal ended it; exit_signal() tells these
  // apart.
  return status_ && WIFEXITED(*status_) ? WEXITSTATUS(*status_) : -1;
}

int PtySession::exit_signal() const {
  return status_ && WIFSIGNALED(*status_) ? WTERMSIG(*status_) : 0;
}

termios PtySession::slave_mode() const {
  // The session holds the slave open itself, so the mode can still be read after the program has
  // ended, to compare with the one saved before it started.
  termios mode{};
  ::tcgetattr(slave_, &mode);
  return mode;
}

std::string PtySession::report() const {
  return "\n--- screen ---\n" + screen_.dump() + "--- log ---\n" + log_ + "\n--- end ---\n";
}

}  // namespace kedra::testing
