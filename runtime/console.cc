#include "runtime/console.h"

#include <cstdlib>
#include <new>
#include <utility>

#include "host/diagnostics.h"
#include "runtime/end_program.h"
#include "runtime/entry_value.h"
#include "runtime/step_failure.h"

namespace kedra {
namespace {

Screen::Kind kind_of(bool redirected, bool dumb) {
  if (redirected) return Screen::Kind::Redirected;
  return dumb ? Screen::Kind::Dumb : Screen::Kind::Terminal;
}

}  // namespace

Console::Console(host::ConsoleIo& io, EndHook end_run)
    : io_(io),
      end_run_(end_run ? std::move(end_run) : EndHook(end_program)),
      output_(kind_of(io.output_redirected(), io.dumb()), io.columns(), io.rows()),
      echo_(kind_of(false, io.dumb()), io.columns(), io.rows()) {
  if (!io_.output_redirected()) {
    view_ = &output_;
  } else if (!io_.input_redirected() && io_.has_echo()) {
    view_ = &echo_;
  }
}

// Runs `action` on the console output's screen and, when the controlling
// terminal shows the dialogue beside a redirected output, on its screen too.
template <typename Action>
void Console::on_each_screen(Action action) {
  action(output_);
  if (view_ == &echo_) action(echo_);
}

void Console::flush() {
  const bool shown = view_ != nullptr;
  if (shown) io_.hold_stops(true);
  std::string bytes = output_.take_bytes();
  if (!bytes.empty()) io_.write_output(bytes);
  bytes = echo_.take_bytes();
  if (!bytes.empty() && view_ == &echo_) io_.write_echo(bytes);
  if (shown) {
    io_.set_stop_bytes(view_->bytes_to_go_below());
    io_.hold_stops(false);
  }
}

void Console::write_text(std::string_view text, bool line_end) {
  const bool fits = output_.fits(text.size());
  on_each_screen([&](Screen& screen) {
    if (!fits) screen.line_end();
    screen.write(text);
    if (line_end) screen.line_end();
  });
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
    on_each_screen([](Screen& screen) {
      screen.line_end();
      screen.write("Redo from start");
      screen.line_end();
    });
  }
  return value;
}

// Reads one entry after the prompt; false when it is refused.
bool Console::read_entry(std::string_view prompt, std::string& value) {
  prompt_ = prompt;
  if (view_ != nullptr) prompt_start_ = view_->position();
  on_each_screen([&](Screen& screen) { screen.write(prompt); });
  editor_.start(view_);
  flush();
  for (;;) {
    const std::optional<host::Key> key = io_.read_key();
    if (!key) throw StepFailure(ErrorClass::InputPastEndOfFile);
    if (view_ != nullptr) view_->set_rows(io_.rows());
    if (key->kind == host::KeyKind::Continued || key->kind == host::KeyKind::ContinuedInPlace ||
        key->kind == host::KeyKind::Resized) {
      show_entry_again(key->kind);
      flush();
      continue;
    }
    const LineEditor::Outcome outcome = editor_.press(*key);
    if (outcome == LineEditor::Outcome::Beep) on_each_screen([](Screen& screen) { screen.beep(); });
    if (outcome == LineEditor::Outcome::Break) on_break();
    if (outcome == LineEditor::Outcome::Enter) break;
    flush();
  }
  if (view_ != &output_) output_.write(editor_.entry());
  on_each_screen([](Screen& screen) { screen.line_end(); });
  try {
    std::optional<std::string> taken = entry_value(editor_.entry());
    if (!taken) return false;
    value = std::move(*taken);
    return true;
  } catch (const std::bad_alloc&) {
    on_each_screen([](Screen& screen) {
      screen.line_end();
      screen.write(error_message(ErrorClass::OutOfStringSpace));
    });
    return false;
  }
}

// The prompt and the entry shown anew, after `happened`: in place, from the
// prompt's first row, after a change of width or a stop that left the
// screen as it was (where the terminal now has that row, when the width
// changed meanwhile); from column 1 of the cursor's row after Ctrl-Z, which
// took the cursor below the entry before the shell wrote to the terminal.
void Console::show_entry_again(host::KeyKind happened) {
  if (view_ == nullptr) return;
  // Resized while stopped: the screen is laid out as after any resize.
  if (happened == host::KeyKind::ContinuedInPlace && view_->columns() != io_.columns())
    happened = host::KeyKind::Resized;
  const bool in_place = happened != host::KeyKind::Continued;
  if (happened == host::KeyKind::Resized && view_->dumb()) {
    // A dumb terminal's cursor stays in its row: the entry is shown again
    // there, in the new width.
    view_->start_redraw(prompt_start_.row, true, io_.columns());
  } else if (happened == host::KeyKind::Resized) {
    if (view_->columns() == io_.columns()) return;
    view_->start_redraw_after_resize(prompt_start_.row, io_.columns(), io_.cursor_position(),
                                     io_.rewraps_on_resize());
  } else {
    view_->start_redraw(prompt_start_.row, in_place, io_.columns());
  }
  view_->write(std::string(prompt_start_.count, ' '));  // what stood before the prompt is gone
  prompt_start_ = view_->position();
  view_->write(prompt_);
  editor_.show_again();
}

void Console::on_break() {
  if (view_ != &output_) output_.write(editor_.entry());
  flush();
  io_.discard_type_ahead();
  on_each_screen([](Screen& screen) { screen.write("*Break*"); });
  if (view_ == &echo_) echo_.line_end();
  end_with_key_wait(0);
}

void Console::end_run(int status) {
  flush();
  io_.take_late_answers();
  host::note_console_line_open(view_ != nullptr && view_->position().count != 0);
  end_run_(status);
  std::abort();  // the end hook does not return
}

void Console::end_with_key_wait(int status) {
  if (!io_.input_redirected() && !io_.output_redirected()) {
    constexpr std::string_view kHitAnyKey = "Hit any key to return to system";
    output_.line_end();
    const long line = output_.position().row;
    output_.write(kHitAnyKey);
    flush();
    io_.pause();
    io_.discard_type_ahead();
    // A stop and continue during the wait shows the line again, so that the
    // screen still says that a key is awaited.
    while (const std::optional<host::Key> continued = io_.wait_for_key_or_continue()) {
      output_.start_redraw(line, continued->kind != host::KeyKind::Continued, io_.columns());
      output_.write(kHitAnyKey);
      flush();
    }
    output_.line_end();
  }
  end_run(status);
}

std::function<void(ErrorClass)> untrapped_failure_handler(Console& console) {
  return [&console](ErrorClass error_class) {
    console.print_line("");
    console.print_line(std::string(error_message(error_class)) + " in the not-found action");
    console.end_with_key_wait(1);
  };
}

}  // namespace kedra
