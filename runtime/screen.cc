#include "runtime/screen.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

namespace kedra {
namespace {

// Moves further up than this never happen: an entry spans at most five rows.
constexpr std::size_t kKeptRows = 16;

void append_csi(std::string& bytes, std::size_t amount, char final_byte) {
  bytes += "\x1b[";
  bytes += std::to_string(amount);
  bytes.push_back(final_byte);
}

std::size_t display_width(std::size_t columns) {
  return std::clamp<std::size_t>(columns, 1, Screen::kWidth);
}

}  // namespace

Screen::Screen(Kind kind, std::size_t columns, std::size_t rows)
    : kind_(kind), columns_(display_width(columns)), rows_(rows) {}

bool Screen::fits(std::size_t length) const {
  return position_.count == 0 || position_.count + length <= kWidth;
}

void Screen::write(std::string_view text) {
  // Redirected output is never wrapped, redrawn or moved about in: its
  // bytes and the count of characters on the line are all there is.
  if (!on_screen()) {
    bytes_ += text;
    position_.count += text.size();
    return;
  }
  for (char c : text) {
    if (position_.count == kWidth) line_end();
    const long kept = position_.row - first_kept_row_;
    if (kept >= 0 && kept < static_cast<long>(kept_rows_.size())) {
      std::string& row_text = kept_rows_[static_cast<std::size_t>(kept)].text;
      if (row_text.size() <= position_.count) row_text.resize(position_.count + 1, ' ');
      row_text[position_.count] = c;
    }
    bytes_.push_back(c);
    ++position_.count;
    track_character();
  }
}

void Screen::line_end() {
  bytes_ += "\r\n";
  ++position_.row;
  position_.count = 0;
  if (position_.row > last_row_) last_row_ = position_.row;
  if (on_screen()) track_new_row();
}

// A character written at the terminal's cursor: a wrap left pending by the
// one before happens first; in the last column the wrap waits in turn.
void Screen::track_character() {
  if (wrap_pending_) {
    ++cursor_.row;
    cursor_.column = 0;
    wrap_pending_ = false;
    last_terminal_row_ = std::max(last_terminal_row_, cursor_.row);
  }
  if (cursor_.column + 1 == columns_) {
    wrap_pending_ = true;
  } else {
    ++cursor_.column;
  }
  reached_row();
}

// The cursor came to its row by writing: below the screen's bottom, the
// terminal scrolled.
void Screen::reached_row() {
  if (scrolled_back_ && cursor_.row > shown_bottom()) {
    top_ = cursor_.row - static_cast<long>(rows_) + 1;
    if (cursor_.row >= deepest_row_) scrolled_back_ = false;
  }
  deepest_row_ = std::max(deepest_row_, cursor_.row);
}

void Screen::track_new_row() {
  ++cursor_.row;
  cursor_.column = 0;
  wrap_pending_ = false;
  reached_row();
  last_terminal_row_ = std::max(last_terminal_row_, cursor_.row);
  // A row that was reached before begins where it began then.
  if (position_.row - first_kept_row_ < static_cast<long>(kept_rows_.size())) return;
  kept_rows_.push_back(KeptRow{cursor_.row, {}});
  if (kept_rows_.size() > kKeptRows) {
    kept_rows_.erase(kept_rows_.begin());
    ++first_kept_row_;
  }
}

// The terminal rows surely on the screen: from the top one down to the
// bottom one. Without a height every row is taken to be there.
long Screen::shown_top() const {
  if (rows_ == 0) return std::numeric_limits<long>::min() / 2;
  return scrolled_back_ ? top_ : deepest_row_ - static_cast<long>(rows_) + 1;
}

long Screen::shown_bottom() const {
  if (!scrolled_back_) return std::numeric_limits<long>::max() / 2;
  return top_ + static_cast<long>(rows_) - 1;
}

// The characters that terminal row `row` shows, as far as they are kept.
std::string Screen::text_of_terminal_row(long row) const {
  for (std::size_t kept = kept_rows_.size(); kept-- > 0;) {
    if (kept_rows_[kept].start > row) continue;
    const auto from = static_cast<std::size_t>(row - kept_rows_[kept].start) * columns_;
    const std::string& text = kept_rows_[kept].text;
    return from < text.size() ? text.substr(from, columns_) : std::string();
  }
  return {};
}

// Brings terminal row `row`, which has scrolled off the screen above its
// top or below its bottom, back onto it: from the top row the screen is
// scrolled down (reverse index), from the bottom row up (a line feed), a
// row at a time, and each row that comes is drawn again. The cursor ends
// in column 1 of `row`.
void Screen::bring_back(long row) {
  const bool up = row < shown_top();
  const long edge = up ? shown_top() : shown_bottom();
  go_to(Cell{edge, 0});
  for (long at = edge; at != row;) {
    at += up ? -1 : 1;
    bytes_ += up ? "\x1bM" : "\n";
    const std::string text = text_of_terminal_row(at);
    bytes_ += text;
    bytes_.push_back('\r');
  }
  cursor_ = Cell{row, 0};
  wrap_pending_ = false;
  if (up) {
    scrolled_back_ = true;
    top_ = row;
  } else {
    top_ = row - static_cast<long>(rows_) + 1;
    if (row >= deepest_row_) scrolled_back_ = false;
  }
}

// On a dumb terminal, the cursor moved along its row: back by Backspace, on
// by writing again what stands there.
void Screen::go_along(std::size_t column) {
  if (column < cursor_.column) bytes_.append(cursor_.column - column, '\b');
  if (column > cursor_.column) {
    std::string text = text_of_terminal_row(cursor_.row);
    text.resize(std::max(text.size(), column), ' ');
    bytes_ += text.substr(cursor_.column, column - cursor_.column);
  }
  cursor_.column = column;
  wrap_pending_ = false;
}

long Screen::terminal_row_of(long row) const {
  const long kept =
      std::clamp<long>(row - first_kept_row_, 0, static_cast<long>(kept_rows_.size()) - 1);
  return kept_rows_[static_cast<std::size_t>(kept)].start;
}

Screen::Cell Screen::cell_of(long row, std::size_t count) const {
  return {terminal_row_of(row) + static_cast<long>(count / columns_), count % columns_};
}

// Moves the terminal's cursor to `target`, a place on a row already
// reached (a new row is only ever reached by writing to it): along its row
// when it can, else by rows and a carriage return. From a pending wrap a
// move along the row is ambiguous between terminals; a carriage return is
// not.
void Screen::go_to(Cell target) {
  if (kind_ == Kind::Dumb) return go_along(target.column);
  if (target.row > deepest_row_ && target.column == 0 && columns_ > 0) {
    // A row not reached yet: the cursor waits behind the last character of
    // the row above, as after typing it.
    go_to(Cell{target.row - 1, columns_ - 1});
    const std::string text = text_of_terminal_row(target.row - 1);
    bytes_.push_back(text.size() == columns_ ? text.back() : ' ');
    wrap_pending_ = true;
    return;
  }
  if (target.row < shown_top() || target.row > shown_bottom()) bring_back(target.row);
  if (target.row == cursor_.row && !wrap_pending_) {
    if (target.column < cursor_.column) append_csi(bytes_, cursor_.column - target.column, 'D');
    if (target.column > cursor_.column) append_csi(bytes_, target.column - cursor_.column, 'C');
  } else {
    if (target.row < cursor_.row)
      append_csi(bytes_, static_cast<std::size_t>(cursor_.row - target.row), 'A');
    if (target.row > cursor_.row)
      append_csi(bytes_, static_cast<std::size_t>(target.row - cursor_.row), 'B');
    bytes_.push_back('\r');
    if (target.column > 0) append_csi(bytes_, target.column, 'C');
  }
  cursor_ = target;
  wrap_pending_ = false;
}

void Screen::move_to(long row, std::size_t count) {
  const Position target{row, count};
  if (!on_screen() || target == position_) return;
  go_to(cell_of(row, count));
  position_ = target;
}

void Screen::start_redraw(long row, bool in_place, std::size_t columns) {
  if (!on_screen()) return;
  if (in_place) {
    // Where the cursor stands in its row may not be known; in which row it
    // stands is.
    redraw_from(row, cursor_.row - terminal_row_of(row), columns);
    return;
  }
  bytes_.push_back('\r');
  row = last_row_ + 1;
  cursor_ = Cell{last_terminal_row_ + 1, 0};
  deepest_row_ = std::max(deepest_row_, cursor_.row);
  kept_rows_.assign(1, KeptRow{cursor_.row, {}});
  first_kept_row_ = row;
  finish_redraw(row, columns);
}

// What every redraw ends with, the cursor in column 1 of where the line
// `row` begins: everything from there down erased.
void Screen::finish_redraw(long row, std::size_t columns) {
  if (kind_ != Kind::Dumb) bytes_ += "\x1b[J";
  wrap_pending_ = false;
  scrolled_back_ = false;
  last_terminal_row_ = cursor_.row;
  position_ = Position{row, 0};
  last_row_ = row;
  columns_ = display_width(columns);
}

void Screen::start_redraw_after_resize(long row, std::size_t columns,
                                       std::optional<host::CursorReport> reported,
                                       bool rewraps_by_default) {
  if (!on_screen()) return;
  // Lines left as they stand: the cursor is on the row it was on, in its
  // column or the new last one.
  const long up_kept = cursor_.row - terminal_row_of(row);
  const long column_kept =
      static_cast<long>(std::min(cursor_.column, std::max<std::size_t>(columns, 1) - 1));
  // Lines laid out anew: each line before the cursor's is a full one of 80
  // characters, each line takes as many rows of the new width as it needs,
  // and the cursor follows its character.
  const std::size_t width = display_width(columns);
  const std::size_t count = position_.count;
  const std::size_t before = count == kWidth ? count - 1 : count;
  const long up_laid_out = (position_.row - row) * static_cast<long>((kWidth + width - 1) / width) +
                           static_cast<long>(before / width);
  const long column_laid_out =
      static_cast<long>(count == kWidth ? std::min(before % width + 1, width - 1) : count % width);

  if (reported) {
    const bool fits_laid_out = reported->column == column_laid_out;
    const bool fits_kept = reported->column == column_kept;
    if (fits_laid_out != fits_kept) rewraps_ = fits_laid_out;
  }
  long up = std::max(up_laid_out, up_kept);
  if (rewraps_) {
    up = *rewraps_ ? up_laid_out : up_kept;
  } else if (reported && rewraps_by_default) {
    up = up_laid_out;
  }
  if (reported) {
    // The line cannot begin above the screen's top row: of two readings,
    // the one that keeps it on the screen.
    const long other = up == up_laid_out ? up_kept : up_laid_out;
    if (up > reported->row && other <= reported->row) up = other;
    up = std::min(up, reported->row);
  }
  redraw_from(row, up, columns);
}

// The redraw from column 1 of the line `row`, which begins `rows_up` rows
// above the cursor's row on the terminal.
void Screen::redraw_from(long row, long rows_up, std::size_t columns) {
  // Never above the screen's top; a dumb terminal stays in its row.
  rows_up = std::min(rows_up, cursor_.row - shown_top());
  if (kind_ == Kind::Dumb) rows_up = 0;
  if (rows_up > 0) append_csi(bytes_, static_cast<std::size_t>(rows_up), 'A');
  bytes_.push_back('\r');
  cursor_ = Cell{cursor_.row - std::max<long>(rows_up, 0), 0};
  while (!kept_rows_.empty() && first_kept_row_ + static_cast<long>(kept_rows_.size()) > row)
    kept_rows_.pop_back();
  kept_rows_.push_back(KeptRow{cursor_.row, {}});
  if (row < first_kept_row_) {
    kept_rows_.assign(1, KeptRow{cursor_.row, {}});
    first_kept_row_ = row;
  }
  finish_redraw(row, columns);
}

std::string Screen::bytes_to_go_below() const {
  if (!on_screen()) return {};
  std::string bytes;
  if (kind_ == Kind::Terminal && last_terminal_row_ > cursor_.row)
    append_csi(bytes, static_cast<std::size_t>(last_terminal_row_ - cursor_.row), 'B');
  bytes += "\r\n";
  return bytes;
}

std::string Screen::take_bytes() {
  return std::exchange(bytes_, std::string());
}

}  // namespace kedra
