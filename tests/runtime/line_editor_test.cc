#include "runtime/line_editor.h"

#include <gtest/gtest.h>

#include <string>

#include "key_script.h"

namespace kedra {
namespace {

using testing::key_script;

struct EditCase {
  const char* keys;
  const char* entry;
  std::size_t cursor;
  bool insert = false;
  int beeps = 0;
};

struct Edited {
  std::string entry;
  std::size_t cursor;
  bool insert;
  int beeps;
};

// Insert mode as the user sees it: a character typed now goes in before the
// one under the cursor instead of replacing it. Behind the last character
// both modes add the character, and the mode cannot be seen there.
bool types_in_insert_mode(LineEditor editor) {
  const std::size_t length = editor.entry().size();
  if (editor.cursor() >= length) return false;
  editor.press(host::Key{host::KeyKind::Character, 'Z'});
  return editor.entry().size() > length;
}

void press_all(LineEditor& editor, std::string_view script, int* beeps) {
  for (host::Key key : key_script(script)) {
    if (editor.press(key) == LineEditor::Outcome::Beep) ++*beeps;
  }
}

Edited edit(std::string_view script) {
  LineEditor editor;
  editor.start(nullptr);
  int beeps = 0;
  press_all(editor, script, &beeps);
  return {editor.entry(), editor.cursor(), types_in_insert_mode(editor), beeps};
}

TEST(LineEditor, EveryKeyOfTheTable) {
  const EditCase cases[] = {
      // characters replace in overwrite mode, go before the cursor in insert mode
      {"abc", "abc", 3},
      {"abc{Left}{Left}x", "axc", 2},
      {"abc{Left}{Left}{Ins}x", "axbc", 2, true},
      {"abc{Ins}{Ins}{Home}x", "xbc", 1},
      // Backspace deletes left of the cursor; at the first position, under it
      {"abc{BS}", "ab", 2},
      {"abc{Left}{BS}", "ac", 1},
      {"abc{Home}{BS}", "bc", 0},
      {"{BS}", "", 0},
      {"abc{Left}{Ins}{BS}", "ac", 1, true},
      // Del deletes under the cursor; behind the last character nothing
      {"abc{Home}{Del}", "bc", 0},
      {"abc{Del}", "abc", 3},
      {"abc{Ins}{Left}{Del}", "ab", 2},
      // Left stops at the first position; Right enters a blank at the end
      {"ab{Left}{Left}{Left}", "ab", 0},
      {"ab{Home}{Right}", "ab", 1},
      {"ab{Right}", "ab ", 3},
      {"ab{Ins}{Right}", "ab ", 3},
      // words: runs of A-Z, a-z, 0-9
      {"one two{CLeft}", "one two", 4},
      {"one two{CLeft}{CLeft}", "one two", 0},
      {"one two{CLeft}{CLeft}{CLeft}", "one two", 0},
      {"c:\\dir\\f1.txt{CLeft}", "c:\\dir\\f1.txt", 10},
      {"c:\\dir\\f1.txt{CLeft}{CLeft}", "c:\\dir\\f1.txt", 7},
      {"one two{Left}{CLeft}", "one two", 4},
      {"  ab{CLeft}", "  ab", 2},
      {"  ab{Home}{CLeft}", "  ab", 0},
      {"one two{Home}{CRight}", "one two", 4},
      {"one two{Home}{CRight}{CRight}", "one two", 7},
      {"a,,b..{Home}{CRight}", "a,,b..", 3},
      {"  ab{Home}{CRight}", "  ab", 2},
      {"one{Left}{Ins}{CRight}", "one", 3},
      // Home, End, Ctrl-End, Esc
      {"abc{Home}", "abc", 0},
      {"abc{Home}{End}", "abc", 3},
      {"abcdef{Left}{Left}{Left}{CEnd}", "abc", 3},
      {"abc{Home}{CEnd}", "", 0},
      {"abc{Esc}", "", 0},
      {"abc{Ins}{Esc}x", "x", 1},
      // Tab to the next multiple of 8, blanks entered as typed
      {"{Tab}", "        ", 8},
      {"abc{Tab}", "abc     ", 8},
      {"abcdefgh{Tab}", "abcdefgh        ", 16},
      {"abcdefgh{Home}{Tab}", "        ", 8},
      {"abcdefghij{Home}{Ins}{Tab}", "        abcdefghij", 8, true},
      {"abcdefghij{Home}{Right}{Right}{Right}{Tab}", "abc     ij", 8},
      // Ctrl-J, function keys: no effect on the entry
      {"ab{CJ}{F1}c", "abc", 3},
      {"ab{Left}{Ins}{F1}x", "axb", 2, true},
      // refused keys beep and change nothing
      {"ab{Up}c", "abc", 3, false, 1},
  };
  for (const EditCase& c : cases) {
    const Edited got = edit(c.keys);
    EXPECT_EQ(got.entry, c.entry) << c.keys;
    EXPECT_EQ(got.cursor, c.cursor) << c.keys;
    EXPECT_EQ(got.insert, c.insert) << c.keys;
    EXPECT_EQ(got.beeps, c.beeps) << c.keys;
  }
}

TEST(LineEditor, InsertModeEndsWithTheKeysListed) {
  for (const char* key : {"{Left}", "{Right}", "{CLeft}", "{CRight}", "{Home}", "{End}", "{CEnd}",
                          "{Esc}", "{Enter}", "{CJ}", "{Break}"}) {
    EXPECT_FALSE(edit(std::string("abc{Left}{Left}{Ins}") + key).insert) << key;
  }
  for (const char* key : {"x", "{Ins}{Ins}", "{BS}", "{Del}", "{Tab}", "{F1}", "{Up}"}) {
    EXPECT_TRUE(edit(std::string("abc{Left}{Left}{Ins}") + key).insert) << key;
  }
}

TEST(LineEditor, ANewEntryStartsEmptyInOverwriteMode) {
  LineEditor editor;
  editor.start(nullptr);
  int beeps = 0;
  press_all(editor, "abc{Left}{Left}{Ins}", &beeps);
  editor.start(nullptr);
  EXPECT_EQ(editor.entry(), "");
  EXPECT_EQ(editor.cursor(), 0u);
  press_all(editor, "abc{Home}x", &beeps);
  EXPECT_EQ(editor.entry(), "xbc");
  EXPECT_EQ(beeps, 0);
}

TEST(LineEditor, TheEntryHoldsAtMost255Characters) {
  const std::string full(255, 'x');
  Edited got = edit(full + "y");
  EXPECT_EQ(got.entry, full);
  EXPECT_EQ(got.beeps, 1);
  got = edit(full + "{Right}");
  EXPECT_EQ(got.entry, full);
  EXPECT_EQ(got.beeps, 1);
  got = edit(full + "{Home}{Ins}y");
  EXPECT_EQ(got.entry, full);
  EXPECT_EQ(got.beeps, 1);
  // overwriting inside a full entry is no growth
  got = edit(full + "{Home}y");
  EXPECT_EQ(got.entry, "y" + full.substr(1));
  EXPECT_EQ(got.beeps, 0);
  // Tab enters what still fits, then beeps
  got = edit(std::string(250, 'x') + "{Tab}");
  EXPECT_EQ(got.entry, std::string(250, 'x') + "     ");
  EXPECT_EQ(got.cursor, 255u);
  EXPECT_EQ(got.beeps, 1);
}

TEST(LineEditor, EnterAndBreakEndTheEntryWithoutChangingIt) {
  LineEditor editor;
  editor.start(nullptr);
  for (host::Key key : key_script("ab{Left}")) editor.press(key);
  EXPECT_EQ(editor.press(host::Key{host::KeyKind::Enter}), LineEditor::Outcome::Enter);
  EXPECT_EQ(editor.entry(), "ab");
  editor.start(nullptr);
  EXPECT_EQ(editor.entry(), "");
  EXPECT_EQ(editor.press(host::Key{host::KeyKind::Break}), LineEditor::Outcome::Break);
}

}  // namespace
}  // namespace kedra
