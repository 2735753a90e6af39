// The process's console on Windows: redirection, the console's input and
// output modes, and the console's bytes and keys over the standard handles
// and the console itself.
#pragma once

#include <windows.h>

#include <optional>
#include <string_view>

#include "host/console_io.h"
#include "host/key_decoder.h"
#include "host/windows/console_writer.h"

namespace kedra::host {

// Puts the console's input and output modes back as they were before the
// program changed them; nothing when it changed none. Safe to call more
// than once; called at exit() as well.
void restore_terminal();

class TerminalIo final : public ConsoleIo {
 public:
  enum class Use {
    Entries,     // reads entries: processed and line input off on a console
    OutputOnly,  // reads no entry: the console's input left alone, Ctrl-C ignored
  };

  explicit TerminalIo(Use use);
  ~TerminalIo() override;
  TerminalIo(const TerminalIo&) = delete;
  TerminalIo& operator=(const TerminalIo&) = delete;

  bool input_redirected() const override { return input_redirected_; }
  bool output_redirected() const override { return output_redirected_; }
  bool has_echo() const override { return echo_ != INVALID_HANDLE_VALUE; }
  // The width of the console that shows the texts; 80 when none does.
  std::size_t columns() override { return columns_; }
  void write_output(std::string_view bytes) override;
  void write_echo(std::string_view bytes) override;
  std::optional<Key> read_key() override;
  void discard_type_ahead() override;
  void pause() override;
  void wait_for_key() override;

 private:
  std::optional<Key> read_console_key();
  std::optional<Key> read_redirected_key();

  HANDLE input_;
  HANDLE output_;
  bool input_redirected_;
  bool output_redirected_;
  HANDLE echo_ = INVALID_HANDLE_VALUE;  // the console, when the output is redirected
  ConsoleWriter writer_;                // to the console that shows the texts
  std::size_t columns_ = 80;
  KeyDecoder decoder_{KeyDecoder::Input::Redirected};
  bool input_ended_ = false;
  Key repeated_{};  // a key event's repeats not yet taken
  unsigned repeats_ = 0;
};

}  // namespace kedra::host
