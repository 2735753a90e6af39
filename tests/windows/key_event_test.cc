// The console's key events as the entry sees them: a table of the events
// that ReadConsoleInputA gives for each key, with the Ctrl, Alt and Shift
// states, and the key each one is.
#include "host/windows/key_event.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kedra::host {
namespace {

// Turns each row of one table into a KEY_EVENT_RECORD and checks that key_of_event answers with
// the row's key. A row gives the four things that vary here: key down or up, virtual key,
// character and control-key state; event_of copies them into a record. The expected answer comes
// from character_key for typed characters, from kind for the other keys, and is empty where the
// event is no key. No console is opened, and a row passes nothing on to the next, so their order
// is free.
constexpr DWORD kLeftCtrl = LEFT_CTRL_PRESSED;
constexpr DWORD kRightCtrl = RIGHT_CTRL_PRESSED;
// The two Alt keys are kept apart because the answers differ: left Alt with 'x' is Refused, while
// right Alt together with left Ctrl, which is how AltGr arrives, types its '@'.
constexpr DWORD kLeftAlt = LEFT_ALT_PRESSED;
constexpr DWORD kRightAlt = RIGHT_ALT_PRESSED;
constexpr DWORD kShift = SHIFT_PRESSED;
// Grey editing keys are enhanced; the numeric pad's with Num Lock off are not.
constexpr DWORD kEnhanced = ENHANCED_KEY;

struct EventCase {
  std::string what;
  // A release can't be dismissed by this flag alone: FALSE with 'A' and 'a' is no key, but FALSE
  // with VK_MENU and a nonzero character is that character.
  BOOL down;
  // Letters and digits use their capital ASCII code, so 'a' and 'A' both arrive as 'A' and only
  // the character tells them apart.
  WORD virtual_key;
  // 0 where the event carries no character. With Ctrl, a letter gives its control byte: 'C', the
  // third letter, gives 03h.
  char character;
  // A union of the masks above, so one row can hold several modifiers.
  DWORD state;
  // Empty means the entry should see nothing, which differs from Refused, Ignored or Function:
  // those are keys too.
  std::optional<Key> key;
};

KEY_EVENT_RECORD event_of(const EventCase& c) {
  // Zeroed first, so the scan code, which no row sets, is 0 in every event; an answer that needed
  // it could not be tested here.
  KEY_EVENT_RECORD event{};
  event.bKeyDown = c.down;
  event.wRepeatCount = 1;
  event.wVirtualKeyCode = c.virtual_key;
  // uChar is a union, and ReadConsoleInputA fills this member. Bytes above 127, such as 84h, go in
  // unchanged.
  event.uChar.AsciiChar = c.character;
  event.dwControlKeyState = c.state;
  return event;
}

// For keys fully told by their kind; a row that expects a character uses character_key instead.
Key kind(KeyKind k) {
  return Key{k};
}

TEST(KeyEvent, EveryKeyOfTheTableWithItsModifiers) {
  // Neighbouring rows differ in one input to pin down which one decides. VK_RETURN is Enter with
  // '\r' but Ignored with '\n' and Ctrl. Ctrl-K is Home through its byte 0Bh, yet Ctrl with
  // VK_HOME and no character is Function.
  const std::vector<EventCase> cases = {
      {"letter", TRUE, 'A', 'a', 0, character_key('a')},
      {"capital with Shift", TRUE, 'A', 'A', kShift, character_key('A')},
      {"blank", TRUE, VK_SPACE, ' ', 0, character_key(' ')},
      {"byte above 127 in the console's code page", TRUE, VK_OEM_7, '\x84', 0,
       character_key('\x84')},
      {"digit on the pad with Num Lock on", TRUE, VK_NUMPAD4, '4', 0, character_key('4')},
      {"Enter", TRUE, VK_RETURN, '\r', 0, kind(KeyKind::Enter)},
      {"Enter of the pad", TRUE, VK_RETURN, '\r', kEnhanced, kind(KeyKind::Enter)},
      {"Ctrl-Enter is Ctrl-J", TRUE, VK_RETURN, '\n', kLeftCtrl, kind(KeyKind::Ignored)},
      {"Backspace", TRUE, VK_BACK, '\b', 0, kind(KeyKind::Backspace)},
      {"Tab", TRUE, VK_TAB, '\t', 0, kind(KeyKind::Tab)},
      {"Esc", TRUE, VK_ESCAPE, '\x1b', 0, kind(KeyKind::Clear)},
      // Wine's console gives Esc its key code and the character 00h.
      {"Esc without its character", TRUE, VK_ESCAPE, 0, 0, kind(KeyKind::Clear)},
      {"Ctrl-Esc without its character", TRUE, VK_ESCAPE, 0, kLeftCtrl, kind(KeyKind::Clear)},
      {"Alt-Esc without its character", TRUE, VK_ESCAPE, 0, kLeftAlt, kind(KeyKind::Refused)},
      {"Ctrl-C", TRUE, 'C', '\x03', kLeftCtrl, kind(KeyKind::Break)},
      {"Ctrl-Break", TRUE, VK_CANCEL, '\x03', kRightCtrl | kEnhanced, kind(KeyKind::Break)},
      {"Ctrl-R", TRUE, 'R', '\x12', kLeftCtrl, kind(KeyKind::Insert)},
      {"Ctrl-U", TRUE, 'U', '\x15', kRightCtrl, kind(KeyKind::Clear)},
      {"Ctrl-B", TRUE, 'B', '\x02', kLeftCtrl, kind(KeyKind::WordLeft)},
      {"Ctrl-F", TRUE, 'F', '\x06', kLeftCtrl, kind(KeyKind::WordRight)},
      {"Ctrl-K", TRUE, 'K', '\x0b', kLeftCtrl, kind(KeyKind::Home)},
      {"Ctrl-N", TRUE, 'N', '\x0e', kLeftCtrl, kind(KeyKind::End)},
      {"Ctrl-E", TRUE, 'E', '\x05', kLeftCtrl, kind(KeyKind::DeleteToEnd)},
      {"Ctrl-]", TRUE, VK_OEM_6, '\x1d', kLeftCtrl, kind(KeyKind::Left)},
      {"Ctrl-backslash", TRUE, VK_OEM_5, '\x1c', kLeftCtrl, kind(KeyKind::Right)},
      {"Ctrl-G", TRUE, 'G', '\x07', kLeftCtrl, kind(KeyKind::Refused)},
      {"Ctrl-L", TRUE, 'L', '\x0c', kLeftCtrl, kind(KeyKind::Refused)},
      {"Ctrl-Z, a control byte the table does not name", TRUE, 'Z', '\x1a', kLeftCtrl,
       kind(KeyKind::Refused)},
      {"Ctrl-Backspace types 127, a character", TRUE, VK_BACK, '\x7f', kLeftCtrl,
       character_key('\x7f')},
      // The editing keys by their virtual keys.
      {"Left", TRUE, VK_LEFT, 0, kEnhanced, kind(KeyKind::Left)},
      {"Left of the pad", TRUE, VK_LEFT, 0, 0, kind(KeyKind::Left)},
      {"Right", TRUE, VK_RIGHT, 0, kEnhanced, kind(KeyKind::Right)},
      {"Home", TRUE, VK_HOME, 0, kEnhanced, kind(KeyKind::Home)},
      {"End", TRUE, VK_END, 0, kEnhanced, kind(KeyKind::End)},
      {"Ins", TRUE, VK_INSERT, 0, kEnhanced, kind(KeyKind::Insert)},
      {"Del", TRUE, VK_DELETE, 0, kEnhanced, kind(KeyKind::Delete)},
      {"Up", TRUE, VK_UP, 0, kEnhanced, kind(KeyKind::Refused)},
      {"Down", TRUE, VK_DOWN, 0, kEnhanced, kind(KeyKind::Refused)},
      {"Ctrl-Left", TRUE, VK_LEFT, 0, kLeftCtrl | kEnhanced, kind(KeyKind::WordLeft)},
      {"Ctrl-Right with the right Ctrl", TRUE, VK_RIGHT, 0, kRightCtrl | kEnhanced,
       kind(KeyKind::WordRight)},
      {"Ctrl-End", TRUE, VK_END, 0, kLeftCtrl | kEnhanced, kind(KeyKind::DeleteToEnd)},
      {"Shift leaves a key as it is", TRUE, VK_LEFT, 0, kShift | kEnhanced, kind(KeyKind::Left)},
      {"Shift-Ctrl-Left", TRUE, VK_LEFT, 0, kShift | kLeftCtrl, kind(KeyKind::WordLeft)},
      {"Ctrl-Up beeps too", TRUE, VK_UP, 0, kLeftCtrl, kind(KeyKind::Refused)},
      {"Alt-Down beeps too", TRUE, VK_DOWN, 0, kLeftAlt, kind(KeyKind::Refused)},
      {"Ctrl-Home has no effect", TRUE, VK_HOME, 0, kLeftCtrl, kind(KeyKind::Function)},
      {"Ctrl-Del has no effect", TRUE, VK_DELETE, 0, kLeftCtrl, kind(KeyKind::Function)},
      {"Alt-Left has no effect", TRUE, VK_LEFT, 0, kLeftAlt, kind(KeyKind::Function)},
      {"F1", TRUE, VK_F1, 0, 0, kind(KeyKind::Function)},
      {"Page Up", TRUE, VK_PRIOR, 0, kEnhanced, kind(KeyKind::Function)},
      {"Ctrl-1 types nothing", TRUE, '1', 0, kLeftCtrl, kind(KeyKind::Function)},
      // Alt.
      {"Alt with a letter", TRUE, 'X', 'x', kLeftAlt, kind(KeyKind::Refused)},
      {"Alt with a digit", TRUE, '1', '1', kLeftAlt, kind(KeyKind::Refused)},
      {"AltGr types its character", TRUE, 'Q', '@', kRightAlt | kLeftCtrl, character_key('@')},
      {"Alt and the pad: the character on Alt's release", FALSE, VK_MENU, '\x82', 0,
       character_key('\x82')},
      // No key of the entry.
      {"a key released", FALSE, 'A', 'a', 0, std::nullopt},
      {"Alt released alone", FALSE, VK_MENU, 0, 0, std::nullopt},
      {"Shift alone", TRUE, VK_SHIFT, 0, kShift, std::nullopt},
      {"Ctrl alone", TRUE, VK_CONTROL, 0, kLeftCtrl, std::nullopt},
      {"Alt alone", TRUE, VK_MENU, 0, kLeftAlt, std::nullopt},
      {"Caps Lock", TRUE, VK_CAPITAL, 0, CAPSLOCK_ON, std::nullopt},
      {"Windows key", TRUE, VK_LWIN, 0, kEnhanced, std::nullopt},
  };
  for (const EventCase& c : cases) {
    // EXPECT rather than ASSERT, so one wrong row doesn't hide those after it; the name tells
    // which row failed.
    EXPECT_EQ(key_of_event(event_of(c)), c.key) << c.what;
  }
}

}  // namespace
}  // namespace kedra::host
