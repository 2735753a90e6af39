// The console's model of its output: an 80-column screen with its own
// cursor, or a redirected stream. It emits the bytes that put texts there
// and keeps track of where the cursor stands; it touches no device.
//
// On the screen a character that would pass column 80 goes to column 1 of
// the next line: the screen writes the line end (CR LF) itself. After a
// character in column 80 the cursor stands "just past column 80", so a line
// end there adds no empty line. Redirected output is never wrapped; there
// the column is the count of characters since the last line end.
//
// Every rule counts these 80 columns. Only the display knows the terminal's
// real width: on a narrower terminal each 80-column line is shown over as
// many rows as it needs, and the cursor moves are counted in the terminal's
// own rows and columns. It knows the terminal's height too, and keeps the
// characters of the latest rows: a move to a row that has scrolled off the
// screen brings the row back (the screen scrolled the other way, the row
// drawn again) instead of stopping at the top.
//
// A dumb terminal has no escape sequences: the cursor goes back by
// Backspace and on by writing again what stands there, within its row.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/key.h"

namespace kedra {

class Screen {
 public:
  static constexpr std::size_t kWidth = 80;
  enum class Kind { Terminal, Dumb, Redirected };

  // Where the cursor stands: the row, counted from where the screen started
  // (rows scrolled away still count), and the characters before it on that
  // row, 0 to 80; 80 is "just past column 80".
  struct Position {
    long row = 0;
    std::size_t count = 0;
    friend bool operator==(const Position&, const Position&) = default;
  };

  explicit Screen(Kind kind, std::size_t columns = kWidth, std::size_t rows = 0);

  Position position() const { return position_; }
  // The lowest row the cursor has reached; rows above it exist on screen.
  long last_row() const { return last_row_; }
  // The terminal's width that the display is laid out for.
  std::size_t columns() const { return columns_; }
  // The terminal's height (0: not known, as if endless), read with its width.
  void set_rows(std::size_t rows) { rows_ = rows; }
  bool dumb() const { return kind_ == Kind::Dumb; }
  // The terminal's column of the cursor, from 0.
  std::size_t terminal_column() const { return cursor_.column; }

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

  // Where a redraw begins, for a terminal of `columns` from now on. In place
  // (the width changed), the cursor goes back to column 1 of where `row`
  // begins on the terminal; otherwise (others have written to the terminal
  // since) it goes to column 1 of the terminal row it is on, which becomes
  // a new row below every row so far. Everything from there down is erased.
  // Screen only.
  void start_redraw(long row, bool in_place, std::size_t columns);
  // The same in place after the terminal's width changed to `columns`, on
  // terminals that lay their lines out anew for the new width and on those
  // that leave them as they stand: the cursor's column that the terminal
  // reports (`reported`) tells which, and so how far above the cursor the
  // line `row` now begins. When the column fits both, or no report came,
  // what an earlier resize showed decides, else (a report that fits both)
  // the lines are taken as laid out anew when `rewraps_by_default`; where
  // nothing decides, the redraw
  // begins as high as either reading puts the line, so that the prompt
  // never shows twice, rows of earlier output above it overwritten at
  // worst. Never above the screen's top.
  void start_redraw_after_resize(long row, std::size_t columns,
                                 std::optional<host::CursorReport> reported,
                                 bool rewraps_by_default);

  // The bytes that take the terminal's cursor to column 1 of the row below
  // every row reached; nothing for redirected output. The screen itself is
  // left as it is: they are written when the program stops.
  std::string bytes_to_go_below() const;

  // The bytes emitted since the last call, for writing out in one piece.
  std::string take_bytes();

 private:
  // A place on the terminal: its row, counted as the screen's rows are,
  // and its column from 0.
  struct Cell {
    long row = 0;
    std::size_t column = 0;
  };
  Cell cell_of(long row, std::size_t count) const;
  long terminal_row_of(long row) const;
  bool on_screen() const { return kind_ != Kind::Redirected; }
  long shown_top() const;
  long shown_bottom() const;
  std::string text_of_terminal_row(long row) const;
  void go_to(Cell target);
  void go_along(std::size_t column);
  void bring_back(long row);
  void reached_row();
  void track_character();
  void track_new_row();
  void redraw_from(long row, long rows_up, std::size_t columns);
  void finish_redraw(long row, std::size_t columns);

  Kind kind_;
  Position position_;
  long last_row_ = 0;
  std::string bytes_;

  // The display: the width it is laid out for (80 at most: a wider terminal
  // shows each line on one row), the terminal's cursor, whether a character
  // in its last column left the wrap to the next character, the lowest
  // terminal row reached, and where the latest rows begin on the terminal.
  std::size_t columns_;
  Cell cursor_;
  bool wrap_pending_ = false;
  long last_terminal_row_ = 0;
  long first_kept_row_ = 0;
  // Only the latest few rows are kept, each with where it begins on the
  // terminal and its characters as written: dropping the oldest moves
  // little.
  struct KeptRow {
    long start = 0;
    std::string text;
  };
  std::vector<KeptRow> kept_rows_{KeptRow{}};
  // The terminal's height; and, once a row above the screen's top was
  // brought back, the terminal row at the top (rows from there on down to
  // the height are on the screen, the ones below it are not).
  std::size_t rows_ = 0;
  long deepest_row_ = 0;  // the lowest terminal row the cursor ever reached
  bool scrolled_back_ = false;
  long top_ = 0;
  // Whether the terminal laid its lines out anew at a resize, once seen.
  std::optional<bool> rewraps_;
};

}  // namespace kedra
