// The process's terminal: redirection, raw mode, job control, the width, and
// the console's bytes and keys over standard input, standard output and the
// controlling terminal.
#pragma once

#include <termios.h>

#include <cstddef>
#include <optional>
#include <string_view>

#include "host/console_io.h"
#include "host/key_decoder.h"

namespace kedra::host {

// Puts the terminal back into the mode it had before raw mode was entered;
// nothing when raw mode is not on. Safe to call more than once and from a
// signal handler.
void restore_terminal();

// Raw mode on a terminal for as long as the guard lives: no echo, no line
// editing, no signals from keys, no translation of CR; output processing
// stays on without turning LF into CR LF, and keys typed ahead are kept.
// The terminal's own mode comes back when the guard ends, at
// restore_terminal() and at exit(), on every signal whose default action
// ends the process (restored, then the signal does what it would have
// done) and on std::terminate. SIGTSTP restores it and then stops the
// program; after SIGCONT, resume() takes raw mode again. One guard at a time.
class RawModeGuard {
 public:
  explicit RawModeGuard(int fd);
  ~RawModeGuard();
  RawModeGuard(const RawModeGuard&) = delete;
  RawModeGuard& operator=(const RawModeGuard&) = delete;

  bool active() const { return active_; }
  // Raw mode again, after the program was stopped and continued.
  void resume();

 private:
  bool active_ = false;
};

class TerminalIo final : public ConsoleIo {
 public:
  enum class Use {
    Entries,     // reads entries: raw mode when the keyboard is a terminal
    OutputOnly,  // reads no entry: the terminal left alone, SIGINT ignored
  };

  explicit TerminalIo(Use use);
  ~TerminalIo() override;
  TerminalIo(const TerminalIo&) = delete;
  TerminalIo& operator=(const TerminalIo&) = delete;

  bool input_redirected() const override { return input_redirected_; }
  bool output_redirected() const override { return output_redirected_; }
  bool has_echo() const override { return echo_fd_ >= 0; }
  std::size_t columns() override { return columns_; }
  void write_output(std::string_view bytes) override;
  void write_echo(std::string_view bytes) override;
  std::optional<Key> read_key() override;
  void discard_type_ahead() override;
  void pause() override;
  void wait_for_key() override;
  std::optional<Key> wait_for_key_or_continue() override;
  void set_stop_bytes(std::string_view bytes) override;

 private:
  void show(int fd, std::string_view bytes);
  std::optional<Key> what_happened();
  void read_input();

  bool input_redirected_;
  bool output_redirected_;
  bool utf8_;  // the terminal's characters are UTF-8
  int echo_fd_ = -1;
  int size_fd_ = -1;  // the terminal whose width the console shows on
  std::size_t columns_;
  bool resize_noted_ = false;  // SIGWINCH handled
  std::optional<RawModeGuard> raw_;
  KeyDecoder decoder_;
  std::size_t typed_before_raw_mode_ = 0;
  bool input_ended_ = false;
};

}  // namespace kedra::host
