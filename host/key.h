// A key of the entry keyboard, as the line editor sees it: one kind per row
// of the key table, whichever bytes brought it.
#pragma once

#include <cstdint>

namespace kedra::host {

enum class KeyKind : std::uint8_t {
  Character,    // a character to enter (the byte is in Key::character)
  Insert,       // Ins, Ctrl-R
  Backspace,    // Backspace (8, or 127 on a terminal)
  Delete,       // Del
  Left,         // Left, Ctrl-]
  Right,        // Right, Ctrl-backslash
  WordLeft,     // Ctrl-Left, Ctrl-B
  WordRight,    // Ctrl-Right, Ctrl-F
  Home,         // Home, Ctrl-K
  End,          // End, Ctrl-N
  DeleteToEnd,  // Ctrl-End, Ctrl-E
  Clear,        // Esc, Ctrl-U
  Tab,          // Tab
  Enter,        // Enter
  Ignored,      // Ctrl-J
  Break,        // Ctrl-C, Ctrl-Break
  Function,     // a function key, or a sequence that names no key: no effect
  Refused,      // Up, Down, Alt with any key, unnamed control bytes: a beep
  // Not keys: what happened to the terminal while a key was awaited. The
  // console shows the entry anew; to the line editor they have no effect.
  Continued,         // the program went on after Ctrl-Z, which took the cursor below
                     // what was shown; others may have written since
  ContinuedInPlace,  // the program went on after a stop it did not see
                     // coming (SIGSTOP): the screen is as it left it
  Resized,           // the terminal's width changed
};

struct Key {
  KeyKind kind = KeyKind::Function;
  char character = 0;  // only for KeyKind::Character

  friend bool operator==(const Key&, const Key&) = default;
};

// Where the terminal says its cursor is, both counted from 0.
struct CursorReport {
  long row = 0;
  long column = 0;
  friend bool operator==(const CursorReport&, const CursorReport&) = default;
};

inline Key character_key(char c) {
  return Key{KeyKind::Character, c};
}

}  // namespace kedra::host
