// The keyboard on standard input: its bytes read as they come and made keys
// by the decoder, with the waits that a key cut short needs, and the events
// of the terminal (a continue, a resize) given in between.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>

#include "host/key.h"
#include "host/key_decoder.h"

namespace kedra::host {

class KeyReader {
 public:
  explicit KeyReader(KeyDecoder::Input input) : decoder_(input) {}

  // The first `count` bytes to come were queued under the terminal's own
  // mode, before raw mode was taken.
  void typed_before_raw_mode(std::size_t count) { typed_before_raw_mode_ = count; }
  // The next key, or what `events` gives: it is asked before every wait,
  // and the wake pipe (wake_fd()) ends a wait for it to be asked again.
  // Nothing once the keyboard input has ended.
  std::optional<Key> read(const std::function<std::optional<Key>()>& events);
  // Drops the keys typed ahead, those queued on the terminal included.
  void discard();
  // Asks the terminal on `fd` where its cursor is and waits up to `wait`
  // for the answer, which never reaches the keys; keys typed meanwhile wait
  // for the next read. Nothing when no answer comes in time.
  std::optional<CursorReport> ask_cursor(int fd, std::chrono::milliseconds wait);
  // Waits for the answers still owed to earlier asks, each up to its own
  // deadline (a second after its ask), and takes them, so that none is
  // left for the shell after the run. Keys typed meanwhile are dropped.
  void take_late_cursor_reports();

 private:
  void read_input();
  void take_reports_owed();
  // Waits for input until `deadline` and reads what came; false when the
  // time is up, the input has ended, or the wait is refused.
  bool read_input_before(KeyDecoder::Clock::time_point deadline);

  KeyDecoder decoder_;
  std::size_t typed_before_raw_mode_ = 0;
  bool input_ended_ = false;
  // The cursor reports asked for and not yet come, and when the last one
  // asked for is given up.
  std::size_t reports_owed_ = 0;
  KeyDecoder::Clock::time_point owed_until_{};
};

}  // namespace kedra::host
