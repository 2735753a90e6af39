// The narrow interface between the console and the host: where its bytes go,
// where its keys come from, and the few terminal services it needs. The real
// one is host::TerminalIo; tests use a fake.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "host/key.h"

namespace kedra::host {

class ConsoleIo {
 public:
  virtual ~ConsoleIo() = default;

  // Decided once, at the start of the run.
  virtual bool input_redirected() const = 0;
  virtual bool output_redirected() const = 0;
  // True when the entry being edited can be shown on the controlling
  // terminal although the console output is redirected.
  virtual bool has_echo() const = 0;
  // The width of the terminal that shows the console, 80 when none does.
  virtual std::size_t columns() = 0;
  // Its height, read with the width; 0 when not known.
  virtual std::size_t rows() { return 0; }
  // Whether that terminal is a dumb one, without escape sequences.
  virtual bool dumb() const { return false; }

  // The console output (standard output).
  virtual void write_output(std::string_view bytes) = 0;
  // The controlling terminal, for the echo of an entry; only if has_echo().
  virtual void write_echo(std::string_view bytes) = 0;

  // The next key of the keyboard; nothing once the keyboard input has ended.
  // Gives KeyKind::Continued, ContinuedInPlace or Resized when, while it
  // waited, the program was stopped and continued, or the terminal's width
  // changed.
  virtual std::optional<Key> read_key() = 0;
  // Drops the keys typed ahead.
  virtual void discard_type_ahead() = 0;
  // The short pause before the final key wait.
  virtual void pause() = 0;
  // Waits for one key without showing it.
  virtual void wait_for_key() = 0;
  // The same, but a stop and continue during the wait ends it too: nothing
  // when a key came, else KeyKind::Continued or ContinuedInPlace, for the
  // caller to show its line again and wait anew.
  virtual std::optional<Key> wait_for_key_or_continue() {
    wait_for_key();
    return std::nullopt;
  }
  // Where the terminal that shows the console says its cursor is, asked
  // with a short deadline; nothing where no terminal answers.
  virtual std::optional<CursorReport> cursor_position() { return std::nullopt; }
  // Whether the terminal is known to lay its lines out anew when its width
  // changes; the answer of cursor_position() weighs more.
  virtual bool rewraps_on_resize() const { return false; }
  // Waits for what the terminal still owes the program (a cursor report on
  // its way) and takes it, so that none of it reaches the shell after the
  // run.
  virtual void take_late_answers() {}
  // The bytes that take the cursor from where it stands to column 1 below
  // everything shown, written when the program is stopped (Ctrl-Z) before
  // the terminal gets its own mode back, so that what the shell writes
  // then goes below the entry. Only where the host has such stops.
  virtual void set_stop_bytes(std::string_view) {}
  // While held, a stop waits: from the first byte of a flush until its stop
  // bytes are set, so that a stop never writes the bytes of an earlier
  // screen. Only where the host has such stops.
  virtual void hold_stops(bool) {}
};

}  // namespace kedra::host
