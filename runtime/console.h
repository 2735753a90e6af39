// The console: every text of the programs reaches the screen through it, and
// every answer comes from its keyboard.
//
//   Console& console = Console::for_entries();  // kedra2: reads entries
//   Console& console = Console::output_only();  // kedraf: writes texts only
//   console.print_text(name);
//   console.print_line(" file created. ");
//   std::string answer = console.prompt_line("Now enter the destination DRIVE:PATH\\NAME: ");
//
// Whether the keyboard input and the console output are redirected is taken
// once, when the console is made. Every operation writes its bytes in one
// piece before it returns, so nothing is held back at the end of a run.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "errors/error_class.h"
#include "host/console_io.h"
#include "runtime/line_editor.h"
#include "runtime/screen.h"

namespace kedra {

class Console {
 public:
  // Ends the run with a status; must not return. end_program by default.
  using EndHook = std::function<void(int status)>;

  // The console of the process over the real terminal, made on the first
  // call. for_entries() puts a keyboard that is a terminal into raw mode
  // for the rest of the run; output_only() leaves the terminal alone and
  // ignores SIGINT. A program calls one of the two.
  static Console& for_entries();
  static Console& output_only();

  explicit Console(host::ConsoleIo& io, EndHook end_run = {});

  // Writes `text` and a line end; a line end first when the cursor is not
  // in column 1 and the text does not fit in the rest of the line.
  void print_line(std::string_view text);
  // The same without the line end after the text.
  void print_text(std::string_view text);
  // Writes `prompt` as given and reads an entry until Enter; gives its
  // value, refusing and asking again ("Redo from start") when the entry is
  // more than one value. Ctrl-C shows "*Break*" and ends the run with
  // status 0. Throws StepFailure(InputPastEndOfFile) when the redirected
  // keyboard input ends before an Enter.
  std::string prompt_line(std::string_view prompt);

  // Ends the run with `status`, after "Hit any key to return to system" and
  // a key when neither the keyboard input nor the console output is
  // redirected.
  [[noreturn]] void end_with_key_wait(int status);

 private:
  void write_text(std::string_view text, bool line_end);
  bool read_entry(std::string_view prompt, std::string& value);
  [[noreturn]] void on_break();
  void flush();

  host::ConsoleIo& io_;
  EndHook end_run_;
  Screen output_;
  Screen echo_{Screen::Kind::Terminal};
  Screen* view_ = nullptr;  // where the entry is shown while edited
  LineEditor editor_;
};

// The handler for a failure that the error trap does not take: a line end,
// the message with a location text, a line end, the key wait of
// end_with_key_wait, and the end of the run with status 1.
std::function<void(ErrorClass)> untrapped_failure_handler(Console& console);

}  // namespace kedra
