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

  // The console output (standard output).
  virtual void write_output(std::string_view bytes) = 0;
  // The controlling terminal, for the echo of an entry; only if has_echo().
  virtual void write_echo(std::string_view bytes) = 0;

  // The next key of the keyboard; nothing once the keyboard input has ended.
  // Gives KeyKind::Continued or KeyKind::Resized when, while it waited, the
  // program was stopped and continued, or the terminal's width changed.
  virtual std::optional<Key> read_key() = 0;
  // Drops the keys typed ahead.
  virtual void discard_type_ahead() = 0;
  // The short pause before the final key wait.
  virtual void pause() = 0;
  // Waits for one key without showing it.
  virtual void wait_for_key() = 0;
};

}  // namespace kedra::host
