// Turns the bytes of the keyboard input into keys.
//
// Redirected input is one byte one key, exactly as the key table says. On a
// terminal, 127 is Backspace and escape sequences name the keys that have no
// byte. A sequence is parsed whole by its grammar:
//   CSI  ESC [, parameter bytes 30h-3Fh, intermediates 20h-2Fh, a final byte
//        40h-7Eh (xterm and VT220 forms, rxvt's ^ and @ finals);
//   SS3  ESC O, an optional modifier, a final byte;
// and its modifier settled: Shift alone leaves the key as it is, Ctrl makes
// Left, Right and End the table's Ctrl keys, Up and Down beep with any
// modifier, every other modified key is a function key. ESC followed by any
// other byte, or by a whole sequence, is Alt with that key: refused. An ESC
// that nothing follows within kEscapeWait is the Esc key; once ESC [ or ESC O
// has come, the rest of the sequence is awaited for kSequenceWait. On a UTF-8
// terminal a typed character is entered as its code page 437 byte.
//
// Bytes may arrive in any pieces: a sequence split across reads is still one
// key, however long it is; only its first bytes are kept. Time is passed in by the caller, so tests
// control it.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "host/key.h"

namespace kedra::host {

// The key of one byte; `terminal` selects the terminal's meaning of 127 and
// ESC (Backspace, and the start of a sequence; here Esc alone).
Key key_for_byte(unsigned char byte, bool terminal);

class KeyDecoder {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kEscapeWait{50};
  static constexpr std::chrono::milliseconds kSequenceWait{1000};

  enum class Input {
    Redirected,    // one byte one key
    Terminal,      // bytes from 128 up are characters as they are
    Utf8Terminal,  // bytes from 128 up come as UTF-8 characters
  };

  explicit KeyDecoder(Input input) : input_(input) {}

  // Adds bytes that arrived at `now`.
  void feed(std::string_view bytes, Clock::time_point now);
  // Adds bytes that the terminal had queued under its own line mode, before
  // the program took raw mode: that mode turned CR into LF, so an LF among
  // them is an Enter.
  void feed_typed_before_raw_mode(std::string_view bytes, Clock::time_point now);
  // The next whole key, if one is ready at `now`. A sequence whose wait is
  // over is settled: ESC alone is Esc, ESC O alone is Alt-O, anything else
  // unfinished is a key of no effect.
  std::optional<Key> next(Clock::time_point now);
  // When the unfinished sequence at the front settles; nothing if none waits.
  std::optional<Clock::time_point> deadline() const;
  // At the end of the input: settles whatever is unfinished at once.
  std::optional<Key> next_at_end();
  // Takes the terminal's answer to a cursor position request (ESC [ row ;
  // column R) out of the bytes not yet taken, wherever it stands among them;
  // nothing if it has not come. The keys around it stay.
  std::optional<CursorReport> take_cursor_report();
  // Forgets every byte not yet taken.
  void clear() {
    pending_.clear();
    overlong_ = false;
  }

 private:
  // The bytes kept of a sequence that has not ended: no key is longer.
  static constexpr std::size_t kKeptBytes = 32;

  Key take(std::size_t length, Key key);
  void keep_front_short();

  Input input_;
  std::string pending_;
  bool overlong_ = false;  // the sequence at the front lost its middle
  Clock::time_point last_byte_{};
};

}  // namespace kedra::host
