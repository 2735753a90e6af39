// The console: every text of the programs reaches the screen through it, and
// every answer comes from its keyboard.
//
//   host::TerminalIo terminal(host::TerminalIo::Use::Entries);  // in main
//   Console console(terminal);
//   console.print_text(name);
//   console.print_line(" file created. ");
//   std::string answer = console.prompt_line("Now enter the destination DRIVE:PATH\\NAME: ");
//   console.end_run(status);
//
// Whether the keyboard input and the console output are redirected is taken
// once, when the console is made. Texts are held and written out together:
// before a key is read, at flush() (before a long piece of work), and at the
// end of the run. When only the output is redirected, the controlling
// terminal shows the dialogue too.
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
  // Writes out every text held so far.
  void flush();
  // Whether the keyboard input is redirected, as taken at the start.
  bool input_redirected() const { return io_.input_redirected(); }

  // Ends the run with `status`, after what is held is written out.
  [[noreturn]] void end_run(int status);
  // The same, after "Hit any key to return to system" and a key when
  // neither the keyboard input nor the console output is redirected.
  [[noreturn]] void end_with_key_wait(int status);

 private:
  template <typename Action>
  void on_each_screen(Action action);
  void write_text(std::string_view text, bool line_end);
  bool read_entry(std::string_view prompt, std::string& value);
  void show_entry_again(host::KeyKind happened);
  [[noreturn]] void on_break();

  host::ConsoleIo& io_;
  EndHook end_run_;
  Screen output_;
  Screen echo_;
  Screen* view_ = nullptr;  // where the entry is shown while edited
  LineEditor editor_;
  // The prompt of the entry being read, and where it began on the view.
  std::string prompt_;
  Screen::Position prompt_start_;
};

// The handler for a failure that the error trap does not take: a line end,
// the message with a location text, a line end, the key wait of
// end_with_key_wait, and the end of the run with status 1.
std::function<void(ErrorClass)> untrapped_failure_handler(Console& console);

}  // namespace kedra
