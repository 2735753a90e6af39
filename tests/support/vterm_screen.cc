/*
 * Feeds a program's output bytes to libvterm and reads back what a user would see. The constructor
 * wires libvterm's callbacks to the object, so feed() updates the screen and, as side effects, the
 * bell and scroll counts and the pending answers. Rows and the cursor are read from libvterm on
 * request, not cached.
 */
#include "tests/support/vterm_screen.h"

#include <vterm.h>

#include <cstdio>

namespace kedra::testing {

VtermScreen::VtermScreen(int rows, int columns, bool utf8)
    : rows_(rows), columns_(columns), vt_(vterm_new(rows, columns)) {
  vterm_set_utf8(vt_, utf8 ? 1 : 0);
  screen_ = vterm_obtain_screen(vt_);
  // Static because libvterm keeps the pointer, not a copy; the object itself reaches the callbacks
  // as `user`.
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
    c.bell = [](void* user) {
      ++static_cast<VtermScreen*>(user)->bells_;
      return 1;
    };
    c.sb_pushline = [](int, const VTermScreenCell*, void* user) {
      ++static_cast<VtermScreen*>(user)->scrolled_;
      return 1;
    };
    return c;
  }();
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_output_set_callback(
      vt_,
      [](const char* bytes, size_t length, void* user) {
        static_cast<VtermScreen*>(user)->answers_.append(bytes, length);
      },
      this);
  // The screen must be reset before its first use.
  vterm_screen_reset(screen_, 1);
}

VtermScreen::~VtermScreen() {
  // Frees the screen too, which belongs to the terminal.
  vterm_free(vt_);
}

void VtermScreen::feed(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
}

std::string VtermScreen::take_answers() {
  std::string answers;
  // The swap empties the member, so an answer is handed out once.
  answers.swap(answers_);
  return answers;
}

void VtermScreen::resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vt_, rows, columns);
}

std::string VtermScreen::row(int row) const {
  std::string text;
  for (int column = 0; column < columns_; ++column) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    // Only the cell's first code point is taken; combining marks after it are dropped.
    const uint32_t c = cell.chars[0];
    if (c == 0) {
      text.push_back(' ');
    } else if (c < 0x80) {
      text.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      // Two bytes of UTF-8: E9h gives C3 A9.
      text.push_back(static_cast<char>(0xC0 | (c >> 6)));
      text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      // Three bytes: 2500h gives E2 94 80.
      text.push_back(static_cast<char>(0xE0 | (c >> 12)));
      text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  // On a blank row the search gives npos, and npos + 1 is 0: the whole text goes.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

int VtermScreen::cursor_row() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &position);
  return position.row;
}

int VtermScreen::cursor_column() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &position);
  return position.col;
}

std::string VtermScreen::dump() const {
  std::string text = "cursor row " + std::to_string(cursor_row()) + " column " +
                     std::to_string(cursor_column()) + "\n";
  for (int r = 0; r < rows_; ++r) {
    char number[16];
    std::snprintf(number, sizeof number, "%2d|", r);
    text += number + row(r) + "\n";
  }
  return text;
}

std::string escaped(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    // Unsigned, so that byte 80h prints as \x80 and not sign-extended.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\r') {
      text += "\\r";
    } else if (c == '\n') {
      // A real line break follows the visible one, to keep long output readable.
      text += "\\n\n";
    } else if (byte == 27) {
      text += "\\e";
    } else if (c == '\\') {
      // Doubled, to tell a real backslash from an escape.
      text += "\\\\";
    } else if (byte >= 32 && byte < 127) {
      text.push_back(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      text += hex;
    }
  }
  return text;
}

}  // namespace kedra::testing
