// A console I/O for tests: keys from a script, the output and the terminal
// echo captured, and a log of everything in the order it happened.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "host/console_io.h"
#include "host/key_decoder.h"

namespace kedra::testing {

// What the end hook of a test console throws instead of ending the process.
struct RunEnded {
  int status;
};

class FakeConsoleIo final : public host::ConsoleIo {
 public:
  FakeConsoleIo(bool input_redirected, bool output_redirected, bool echo = false)
      : input_redirected_(input_redirected), output_redirected_(output_redirected), echo_(echo) {}

  // Queues bytes as redirected keyboard input gives them: one byte one key.
  void type(std::string_view bytes) {
    for (char c : bytes) keys.push_back(host::key_for_byte(static_cast<unsigned char>(c), false));
  }
  void press(host::Key key) { keys.push_back(key); }

  bool input_redirected() const override { return input_redirected_; }
  bool output_redirected() const override { return output_redirected_; }
  bool has_echo() const override { return echo_; }
  std::size_t columns() override { return width; }
  void write_output(std::string_view bytes) override {
    output += bytes;
    log += bytes;
  }
  void write_echo(std::string_view bytes) override { echo += bytes; }
  std::optional<host::Key> read_key() override {
    if (keys.empty()) return std::nullopt;
    host::Key key = keys.front();
    keys.pop_front();
    if (key.kind == host::KeyKind::Resized && width_after_resize != 0) width = width_after_resize;
    return key;
  }
  void discard_type_ahead() override {
    keys.clear();
    log += "<discard>";
  }
  void pause() override { log += "<pause>"; }
  void wait_for_key() override { log += "<key>"; }
  std::optional<host::CursorReport> cursor_position() override { return cursor; }
  bool rewraps_on_resize() const override { return rewraps; }

  std::size_t width = 80;
  std::size_t width_after_resize = 0;        // 0: as it was
  std::optional<host::CursorReport> cursor;  // what the terminal answers
  bool rewraps = false;
  std::deque<host::Key> keys;
  std::string output;
  std::string echo;
  std::string log;

 private:
  bool input_redirected_;
  bool output_redirected_;
  bool echo_;
};

inline void throw_run_ended(int status) {
  throw RunEnded{status};
}

}  // namespace kedra::testing
