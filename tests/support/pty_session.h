// Runs a program on a pseudo-terminal (80x25 and TERM=xterm unless asked
// otherwise) and shows what it writes on an emulated screen, for end-to-end
// tests of the console.
//
//   PtySession session({bin + "/kedra2"});
//   ASSERT_TRUE(session.wait_for_text("for input file: ")) << session.report();
//   session.send("list.txt\r");
//   ASSERT_TRUE(session.wait_for_exit()) << session.report();
//   EXPECT_EQ(session.exit_code(), 0);
//
// The test keeps the slave side open, so the terminal's mode can be compared
// before the run and after it (slave_mode()). Every wait is a deadline loop
// over poll; nothing sleeps.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/vterm_screen.h"

namespace kedra::testing {

struct PtyOptions {
  std::vector<std::string> environment = {};  // NAME=value, added to TERM=xterm
  std::string working_directory = {};         // empty: the test's own
  std::string stdin_path = {};                // empty: the terminal
  std::string stdout_path = {};               // empty: the terminal
  bool stdout_reader_gone = false;            // a pipe whose reading end is closed
  std::vector<int> ignored_signals = {};      // ignored when the program starts
  std::vector<int> closed_descriptors = {};   // of 0, 1 and 2: closed when it starts
  int columns = 80;                           // the terminal's width
  int rows = 25;                              // and its height
  int reported_columns = -1;                  // the width TIOCGWINSZ gives, when not `columns`
  bool utf8 = false;                          // a UTF-8 terminal (and LC_ALL=C.UTF-8)
  std::string typed_before_start = {};        // keys typed before the program starts
  // The program runs in a process group of its own in the foreground, under
  // a small shell that waits for it, so that it can be stopped and
  // continued as under a shell's job control.
  bool job_control = false;
  // The terminal answers what the program asks (where its cursor is), as
  // real terminals do.
  bool answers = true;
  // How long the answers take to reach the program, as over a slow link.
  std::chrono::milliseconds answer_delay{0};
  // The terminal is not made the program's controlling terminal (setsid).
  bool no_controlling_terminal = false;
  // The terminal left non-blocking (O_NONBLOCK), as another program may
  // leave it.
  bool nonblocking = false;
  // The terminal's name (TERM).
  std::string term = "xterm";
};

class PtySession {
 public:
  using Duration = std::chrono::milliseconds;
  static constexpr Duration kDefaultWait{10'000};

  explicit PtySession(std::vector<std::string> argv, PtyOptions options = {});
  ~PtySession();  // kills a child still running
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Types bytes at the keyboard.
  void send(std::string_view bytes);
  // The same while the screen is not read: what the program writes is read
  // only when the keys can go no further, as behind a reader that stalls.
  void send_without_reading(std::string_view bytes);
  // Writes bytes to the terminal from outside the program, as a shell does.
  void write_to_terminal(std::string_view bytes);
  // Gives the terminal a new width, as a window resized (SIGWINCH).
  void resize(int columns);
  // Waits until the program is stopped, or running again.
  bool wait_for_stopped(bool stopped, Duration wait = kDefaultWait);
  // Reads and shows the output until `condition` holds; false at the deadline.
  bool wait_until(const std::function<bool()>& condition, Duration wait = kDefaultWait);
  // Waits until nothing has come for `quiet`: a terminal multiplexer has
  // passed a resize on and drawn what it has.
  bool wait_for_quiet(Duration quiet, Duration wait = kDefaultWait);
  // Waits until `text` stands on some row of the screen.
  bool wait_for_text(std::string_view text, Duration wait = kDefaultWait);
  // Waits until the program has ended, reading all it wrote.
  bool wait_for_exit(Duration wait = kDefaultWait);
  // Sends `key` again and again until the program has ended: for a key wait
  // that discards what was typed during its pause. False when it never ends.
  bool press_until_exit(std::string_view key);

  bool exited() const { return status_.has_value(); }
  // Waits until every answer of the terminal has been sent on.
  bool wait_for_answers(Duration wait = kDefaultWait);
  // The answers that came only after the program had ended, which the shell
  // would have read.
  int answers_after_exit() const { return answers_after_exit_; }
  // The exit code, or -1 while running or when ended by a signal.
  int exit_code() const;
  // The signal that ended the program, or 0.
  int exit_signal() const;

  // The program's process (under job control, not the shell's).
  pid_t pid() const { return program_; }
  const VtermScreen& screen() const { return screen_; }
  // Every byte the program wrote to the terminal, as it came.
  const std::string& received() const { return received_; }
  std::string row(int row) const { return screen_.row(row); }
  bool screen_has(std::string_view text) const;
  // The slave side's mode now, and as it was before the program started.
  termios slave_mode() const;
  const termios& mode_before() const { return mode_before_; }
  // The screen and an escaped log of what was sent and received.
  std::string report() const;

 private:
  void read_available(Duration wait);
  // The program's state as /proc tells it (R, S, T, Z), '?' when unknown.
  char program_state() const;
  void reap(bool block);

  VtermScreen screen_;
  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;      // the child: the program, or the shell
  pid_t program_ = -1;  // the program
  std::string received_;
  std::optional<int> status_;
  termios mode_before_{};
  bool answers_ = true;
  std::chrono::milliseconds answer_delay_{0};
  int answers_after_exit_ = 0;
  // Answers on their way: when each is due, and its bytes.
  std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> answers_due_;
  void send_due_answers();
  std::string log_;
};

// Two terminal modes are the same in every flag and control character.
bool same_mode(const termios& a, const termios& b);

}  // namespace kedra::testing
