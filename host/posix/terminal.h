// The process's terminal as the console sees it: redirection decided once,
// raw mode for a program that reads entries, the width, and the console's
// bytes and keys over standard input, standard output and the terminal that
// shows the dialogue beside a redirected output.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "host/console_io.h"
#include "host/posix/key_reader.h"
#include "host/posix/raw_mode.h"
#include "host/posix/signal_dispositions.h"

namespace kedra::host {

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
  std::size_t rows() override { return rows_; }
  bool dumb() const override { return dumb_; }
  void write_output(std::string_view bytes) override;
  void write_echo(std::string_view bytes) override;
  std::optional<Key> read_key() override;
  void discard_type_ahead() override;
  void pause() override;
  void wait_for_key() override;
  std::optional<Key> wait_for_key_or_continue() override;
  void set_stop_bytes(std::string_view bytes) override;
  void hold_stops(bool held) override;
  std::optional<CursorReport> cursor_position() override;
  bool rewraps_on_resize() const override { return rewraps_; }
  void take_late_answers() override;

 private:
  void show(int fd, std::string_view bytes);
  std::optional<Key> what_happened();
  JobEvents settled_events();
  void read_size();

  bool input_redirected_;
  bool output_redirected_;
  bool shown_;    // a terminal shows the dialogue: its kind and characters matter
  bool utf8_;     // the terminal's characters are UTF-8
  bool rewraps_;  // the environment names a terminal that re-wraps its lines
  bool dumb_;     // TERM=dumb: no escape sequence, no cursor report
  int echo_fd_ = -1;
  std::optional<SignalsHeld> stops_held_;  // from hold_stops(true) to hold_stops(false)
  int size_fd_ = -1;                       // the terminal whose width the console shows on
  std::size_t columns_;
  std::size_t rows_ = 0;
  bool resize_noted_ = false;    // SIGWINCH handled
  bool resize_pending_ = false;  // noted, its width not yet looked at
  std::optional<RawModeGuard> raw_;
  KeyReader keys_;
};

}  // namespace kedra::host
