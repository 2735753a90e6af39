// Turns the bytes of the keyboard input into keys.
//
// Redirected input is one byte one key, exactly as the key table says. On a
// terminal, escape sequences (ESC [ and ESC O, xterm and VT220 forms) name
// the keys that have no byte, 127 is Backspace, ESC with a letter is Alt with
// that letter, and an ESC that no further byte follows within kEscapeWait is
// the Esc key. Bytes may arrive in any pieces: a sequence split across reads
// is still one key. Time is passed in by the caller, so tests control it.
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

  explicit KeyDecoder(bool terminal) : terminal_(terminal) {}

  // Adds bytes that arrived at `now`.
  void feed(std::string_view bytes, Clock::time_point now);
  // The next whole key, if one is ready at `now`. A sequence that has had no
  // further byte for kEscapeWait is settled: ESC alone is Esc, ESC O is Alt-O,
  // anything else unfinished is a key of no effect.
  std::optional<Key> next(Clock::time_point now);
  // When the unfinished sequence at the front settles; nothing if none waits.
  std::optional<Clock::time_point> deadline() const;
  // At the end of the input: settles whatever is unfinished at once.
  std::optional<Key> next_at_end();
  // Forgets every byte not yet taken.
  void clear() { pending_.clear(); }
  bool empty() const { return pending_.empty(); }

 private:
  struct Match {
    enum Outcome { Whole, Unfinished } outcome;
    Key key;
    std::size_t length;
  };
  Match match_escape() const;
  Key take(std::size_t length, Key key);

  bool terminal_;
  std::string pending_;
  Clock::time_point last_byte_{};
};

}  // namespace kedra::host
