// The console's model of its output: an 80-column screen with its own
// cursor, or a redirected stream. It emits the bytes that put texts there
// and keeps track of where the cursor stands; it touches no device.
//
// On the screen a character that would pass column 80 goes to column 1 of
// the next line: the screen writes the line end (CR LF) itself. After a
// character in column 80 the cursor stands "just past column 80", so a line
// end there adds no empty line. Redirected output is never wrapped; there
// the column is the count of characters since the last line end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kedra {

class Screen {
 public:
  static constexpr std::size_t kWidth = 80;
  enum class Kind { Terminal, Redirected };

  // Where the cursor stands: the row, counted from where the screen started
  // (rows scrolled away still count), and the characters before it on that
  // row, 0 to 80; 80 is "just past column 80".
  struct Position {
    long row = 0;
    std::size_t count = 0;
    friend bool operator==(const Position&, const Position&) = default;
  };

  explicit Screen(Kind kind) : kind_(kind) {}

  Position position() const { return position_; }
  // The lowest row the cursor has reached; rows above it exist on screen.
  long last_row() const { return last_row_; }

  // Whether a text of `length` characters fits in the rest of the line: the
  // cursor's column counted from 0 plus the length is at most 80. A text
  // always fits at the start of a line.
  bool fits(std::size_t length) const;
  // Writes the characters of `text` at the cursor.
  void write(std::string_view text);
  // CR LF, to column 1 of the next line.
  void line_end();
  // The bell: byte 7, the cursor stays.
  void beep() { bytes_.push_back('\a'); }
  // Moves the cursor to `count` characters into `row` (count below 80; the
  // row no lower than last_row()). Screen only.
  void move_to(long row, std::size_t count);

  // The bytes emitted since the last call, for writing out in one piece.
  std::string take_bytes();

 private:
  Kind kind_;
  Position position_;
  long last_row_ = 0;
  std::string bytes_;
};

}  // namespace kedra
