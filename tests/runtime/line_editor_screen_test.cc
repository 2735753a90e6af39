// The line editor's screen changes, shown on an emulated terminal: after
// every key the rows hold the prompt and the entry wrapped at column 80,
// nothing of an older entry is left, and the cursor stands at the entry's
// cursor.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "key_script.h"
#include "runtime/line_editor.h"
#include "runtime/screen.h"
#include "tests/support/vterm_screen.h"

namespace kedra {
namespace {

std::string trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::vector<host::Key> random_keys(unsigned seed, int count) {
  const std::vector<host::Key> editing = testing::key_script(
      "{Ins}{BS}{Del}{Left}{Right}{CLeft}{CRight}{Home}{End}{CEnd}{Tab}{CJ}{F1}{Up}");
  std::mt19937 random(seed);
  std::vector<host::Key> keys;
  while (static_cast<int>(keys.size()) < count) {
    const unsigned pick = random() % 100;
    if (pick < 60) {
      keys.push_back(host::character_key(" ab,Z9"[random() % 6]));
    } else if (pick < 61) {
      keys.push_back(testing::named_key("Esc"));
    } else {
      keys.push_back(editing[random() % editing.size()]);
    }
  }
  return keys;
}

// On a terminal of `columns`, each 80-column line over as many rows as it
// needs: every line but the last is full, so line i begins at row i times
// the rows of a full line.
TEST(LineEditorScreen, TheScreenFollowsEveryEdit) {
  struct Terminal {
    std::size_t columns;
    int start_row;
  };
  for (const Terminal t :
       {Terminal{80, 0}, Terminal{80, 22}, Terminal{60, 0}, Terminal{40, 3}, Terminal{37, 0}}) {
    const std::size_t rows_per_line = (80 + t.columns - 1) / t.columns;
    for (std::size_t prompt_length : {0u, 45u, 79u, 80u}) {
      for (unsigned seed = 1; seed <= 6; ++seed) {
        testing::VtermScreen terminal(25, static_cast<int>(t.columns));
        terminal.feed(std::string(static_cast<std::size_t>(t.start_row), '\n'));
        Screen screen(Screen::Kind::Terminal, t.columns);
        const std::string prompt(prompt_length, 'p');
        screen.write(prompt);
        LineEditor editor;
        editor.start(&screen);
        std::string shown;
        for (host::Key key : random_keys(seed, 400)) {
          editor.press(key);
          const std::string bytes = screen.take_bytes();
          shown += bytes;
          terminal.feed(bytes);
          const std::string text = prompt + editor.entry();
          const auto where = [&](std::size_t row) {
            return t.start_row + static_cast<int>(row) - terminal.scrolled();
          };
          const auto context = [&] {
            return "columns " + std::to_string(t.columns) + " prompt " +
                   std::to_string(prompt_length) + " seed " + std::to_string(seed) + "\n" +
                   terminal.dump() + testing::escaped(shown);
          };
          for (long line = 0; line <= screen.last_row(); ++line) {
            for (std::size_t part = 0; part < rows_per_line; ++part) {
              const std::size_t from = static_cast<std::size_t>(line) * 80 + part * t.columns;
              const std::size_t length = std::min(t.columns, 80 - part * t.columns);
              const std::string expected =
                  from < text.size() ? trimmed(text.substr(from, length)) : "";
              const std::size_t row = static_cast<std::size_t>(line) * rows_per_line + part;
              ASSERT_EQ(terminal.row(where(row)), expected) << "line " << line << context();
            }
          }
          // The cursor: at the entry's cursor, counted in the terminal's rows
          // and columns; at a multiple of the terminal's width it may also
          // stand in the last column of the row before, its wrap pending (a
          // character there leaves it so; the emulator shows the column as
          // the last).
          const std::size_t offset = prompt_length + editor.cursor();
          const Screen::Position at = screen.position();
          ASSERT_TRUE(at.count == offset - static_cast<std::size_t>(at.row) * 80) << context();
          const std::size_t first_row = static_cast<std::size_t>(at.row) * rows_per_line;
          const int row = where(first_row + at.count / t.columns);
          const int column = static_cast<int>(at.count % t.columns);
          const bool here = terminal.cursor_row() == row && terminal.cursor_column() == column;
          const bool wrap_pending = at.count > 0 && column == 0 &&
                                    terminal.cursor_row() == row - 1 &&
                                    terminal.cursor_column() == static_cast<int>(t.columns) - 1;
          // Just past column 80 it stands behind the line's last character.
          const int last_row = where(first_row + 79 / t.columns);
          const int behind_last = static_cast<int>(std::min(79 % t.columns + 1, t.columns - 1));
          const bool past_80 = at.count == 80 && terminal.cursor_row() == last_row &&
                               terminal.cursor_column() == behind_last;
          ASSERT_TRUE(at.count < 80 ? here || wrap_pending : past_80) << context();
        }
      }
    }
  }
}

TEST(LineEditorScreen, EnterLeavesTheCursorBehindTheEntrysLastRow) {
  // Whatever row the cursor is on, the next text begins below the entry.
  for (std::size_t length : {10u, 35u, 36u, 115u, 200u}) {
    Screen screen(Screen::Kind::Terminal);
    screen.write(std::string(45, 'p'));
    LineEditor editor;
    editor.start(&screen);
    for (std::size_t i = 0; i < length; ++i) editor.press(host::character_key('x'));
    editor.press(testing::named_key("Home"));
    editor.press(testing::named_key("Enter"));
    screen.line_end();
    EXPECT_EQ(screen.position(),
              (Screen::Position{static_cast<long>((45 + length - 1) / 80) + 1, 0}))
        << length;
  }
}

}  // namespace
}  // namespace kedra
