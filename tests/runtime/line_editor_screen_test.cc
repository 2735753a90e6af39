// The line editor's screen changes, shown on an emulated terminal: after
// every key the rows hold the prompt and the entry wrapped at column 80,
// nothing of an older entry is left, and the cursor stands at the entry's
// cursor.
#include <gtest/gtest.h>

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

TEST(LineEditorScreen, TheScreenFollowsEveryEdit) {
  for (std::size_t prompt_length : {0u, 45u, 79u, 80u}) {
    for (int start_row : {0, 22}) {
      for (unsigned seed = 1; seed <= 6; ++seed) {
        testing::VtermScreen terminal;
        terminal.feed(std::string(static_cast<std::size_t>(start_row), '\n'));
        Screen screen(Screen::Kind::Terminal);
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
          const auto where = [&](long row) {
            return start_row + static_cast<int>(row) - terminal.scrolled();
          };
          for (long row = 0; row <= screen.last_row(); ++row) {
            const std::size_t from = static_cast<std::size_t>(row) * 80;
            const std::string expected = from < text.size() ? trimmed(text.substr(from, 80)) : "";
            ASSERT_EQ(terminal.row(where(row)), expected)
                << "prompt " << prompt_length << " seed " << seed << " row " << row << "\n"
                << terminal.dump() << testing::escaped(shown);
          }
          // The cursor: at the entry's cursor, or just past column 80 of the
          // row before it (the emulator shows that as column 80).
          const std::size_t offset = prompt_length + editor.cursor();
          const Screen::Position at = screen.position();
          if (at.count == 80) {
            ASSERT_EQ(offset % 80, 0u);
            ASSERT_EQ(at.row, static_cast<long>(offset / 80) - 1);
            ASSERT_EQ(terminal.cursor_column(), 79);
          } else {
            ASSERT_EQ(at, (Screen::Position{static_cast<long>(offset / 80), offset % 80}));
            ASSERT_EQ(terminal.cursor_column(), static_cast<int>(offset % 80));
          }
          ASSERT_EQ(terminal.cursor_row(), where(at.row))
              << terminal.dump() << testing::escaped(shown) << " prompt " << prompt_length
              << " seed " << seed;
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
