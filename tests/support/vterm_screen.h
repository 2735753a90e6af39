// A terminal emulator for tests: bytes in, screen rows and the cursor out.
#pragma once

#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace kedra::testing {

class VtermScreen {
 public:
  // `utf8`: the bytes are UTF-8 characters, and the rows are given as UTF-8.
  explicit VtermScreen(int rows = 25, int columns = 80, bool utf8 = false);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  void feed(std::string_view bytes);
  // What the terminal has answered since the last call (to ESC [ 6 n, say),
  // for the program's keyboard.
  std::string take_answers();
  // A new size, as a terminal window resized: what stands is kept, not
  // wrapped anew.
  void resize(int rows, int columns);

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  // Row `row` (from 0 at the top), trailing blanks removed.
  std::string row(int row) const;
  int cursor_row() const;
  int cursor_column() const;  // from 0
  // Bells rung, and lines scrolled off the top, since the start.
  int bells() const { return bells_; }
  int scrolled() const { return scrolled_; }
  // The whole screen with row numbers and the cursor, for failure messages.
  std::string dump() const;

 private:
  int rows_;
  int columns_;
  VTerm* vt_;
  VTermScreen* screen_;
  std::string answers_;
  int bells_ = 0;
  int scrolled_ = 0;
};

// Bytes made readable: printable ASCII as is, the rest as \r, \n, \e, \xNN.
std::string escaped(std::string_view bytes);

}  // namespace kedra::testing
