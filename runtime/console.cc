#include "runtime/console.h"

#include <cstdlib>
#include <new>
#include <utility>

#ifdef _WIN32
#include "host/windows/terminal.h"
#else
#include "host/posix/terminal.h"
#endif
#include "runtime/end_program.h"
#include "runtime/entry_value.h"
#include "runtime/step_failure.h"

namespace kedra {
namespace {

Screen::Kind kind_of(bool redirected) {
  return redirected ? Screen::Kind::Redirected : Screen::Kind::Terminal;
}

}  // namespace

Console::Console(host::ConsoleIo& io, EndHook end_run)
    : io_(io),
      end_run_(end_run ? std::move(end_run) : EndHook(end_program)),
      output_(kind_of(io.output_redirected())) {
  if (!io_.output_redirected()) {
    view_ = &output_;
  } else if (!io_.input_redirected() && io_.has_echo()) {
    view_ = &echo_;
  }
}

Console& Console::for_entries() {
  static host::TerminalIo io(host::TerminalIo::Use::Entries);
  static Console console(io);
  return console;
}

Console& Console::output_only() {
  static host::TerminalIo io(host::TerminalIo::Use::OutputOnly);
  static Console console(io);
  return console;
}

void Console::flush() {
  std::string bytes = output_.take_bytes();
  if (!bytes.empty()) io_.write_output(bytes);
  bytes = echo_.take_bytes();
  if (!bytes.empty() && view_ == &echo_) io_.write_echo(bytes);
}

void Console::write_text(std::string_view text, bool line_end) {
  if (!output_.fits(text.size())) output_.line_end();
  output_.write(text);
  if (line_end) output_.line_end();
  flush();
}

void Console::print_line(std::string_view text) {
  write_text(text, true);
}

void Console::print_text(std::string_view text) {
  write_text(text, false);
}

std::string Console::prompt_line(std::string_view prompt) {
  std::string value;
  while (!read_entry(prompt, value)) {
    output_.line_end();
    output_.write("Redo from start");
    output_.line_end();
    flush();
  }
  return value;
}

// Reads one entry after the prompt; false when it is refused.
bool Console::read_entry(std::string_view prompt, std::string& value) {
  output_.write(prompt);
  editor_.start(view_);
  flush();
  for (;;) {
    const std::optional<host::Key> key = io_.read_key();
    if (!key) {
      flush();
      throw StepFailure(ErrorClass::InputPastEndOfFile);
    }
    const LineEditor::Outcome outcome = editor_.press(*key);
    if (outcome == LineEditor::Outcome::Beep) output_.beep();
    if (outcome == LineEditor::Outcome::Break) on_break();
    if (outcome == LineEditor::Outcome::Enter) break;
    flush();
  }
  if (view_ != &output_) output_.write(editor_.entry());
  if (view_ == &echo_) echo_.line_end();
  output_.line_end();
  flush();
  try {
    std::optional<std::string> taken = entry_value(editor_.entry());
    if (!taken) return false;
    value = std::move(*taken);
    return true;
  } catch (const std::bad_alloc&) {
    output_.line_end();
    output_.write(error_message(ErrorClass::OutOfStringSpace));
    return false;
  }
}

void Console::on_break() {
  if (view_ != &output_) output_.write(editor_.entry());
  flush();
  io_.discard_type_ahead();
  output_.write("*Break*");
  if (view_ == &echo_) echo_.line_end();
  flush();
  end_with_key_wait(0);
}

void Console::end_with_key_wait(int status) {
  if (!io_.input_redirected() && !io_.output_redirected()) {
    output_.line_end();
    output_.write("Hit any key to return to system");
    flush();
    io_.pause();
    io_.discard_type_ahead();
    io_.wait_for_key();
    output_.line_end();
  }
  flush();
  end_run_(status);
  std::abort();  // the end hook does not return
}

std::function<void(ErrorClass)> untrapped_failure_handler(Console& console) {
  return [&console](ErrorClass error_class) {
    console.print_line("");
    console.print_line(std::string(error_message(error_class)) + " in the not-found action");
    console.end_with_key_wait(1);
  };
}

}  // namespace kedra
