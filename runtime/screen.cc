#include "runtime/screen.h"

#include <algorithm>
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

Screen::Screen(Kind kind, std::size_t columns) : kind_(kind), columns_(display_width(columns)) {}

bool Screen::fits(std::size_t length) const {
  return position_.count == 0 || position_.count + length <= kWidth;
}

void Screen::write(std::string_view text) {
  for (char c : text) {
    if (kind_ == Kind::Terminal && position_.count == kWidth) line_end();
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
  track_new_row();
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
}

void Screen::track_new_row() {
  ++cursor_.row;
  cursor_.column = 0;
  wrap_pending_ = false;
  last_terminal_row_ = std::max(last_terminal_row_, cursor_.row);
  // A row that was reached before begins where it began then.
  if (position_.row - first_kept_row_ < static_cast<long>(row_starts_.size())) return;
  row_starts_.push_back(cursor_.row);
  if (row_starts_.size() > kKeptRows) {
    row_starts_.pop_front();
    ++first_kept_row_;
  }
}

long Screen::terminal_row_of(long row) const {
  const long kept =
      std::clamp<long>(row - first_kept_row_, 0, static_cast<long>(row_starts_.size()) - 1);
  return row_starts_[static_cast<std::size_t>(kept)];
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
  if (kind_ != Kind::Terminal || target == position_) return;
  go_to(cell_of(row, count));
  position_ = target;
}

void Screen::start_redraw(long row, bool in_place, std::size_t columns) {
  if (kind_ != Kind::Terminal) return;
  if (in_place) {
    // Where the cursor stands in its row may not be known; in which row it
    // stands is.
    redraw_from(row, cursor_.row - terminal_row_of(row), columns);
    return;
  }
  bytes_.push_back('\r');
  row = last_row_ + 1;
  cursor_ = Cell{last_terminal_row_ + 1, 0};
  row_starts_.assign(1, cursor_.row);
  first_kept_row_ = row;
  finish_redraw(row, columns);
}

// What every redraw ends with, the cursor in column 1 of where the line
// `row` begins: everything from there down erased.
void Screen::finish_redraw(long row, std::size_t columns) {
  bytes_ += "\x1b[J";
  wrap_pending_ = false;
  last_terminal_row_ = cursor_.row;
  position_ = Position{row, 0};
  last_row_ = row;
  columns_ = display_width(columns);
}

void Screen::start_redraw_after_resize(long row, std::size_t columns,
                                       std::optional<host::CursorReport> reported,
                                       bool rewraps_by_default) {
  if (kind_ != Kind::Terminal) return;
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

  bool laid_out = false;
  if (reported) {
    const bool fits_laid_out = reported->column == column_laid_out;
    const bool fits_kept = reported->column == column_kept;
    if (fits_laid_out != fits_kept) rewraps_ = fits_laid_out;
    laid_out = rewraps_.value_or(rewraps_by_default);
    // The line cannot begin above the screen's top row: of two readings,
    // the one that keeps it on the screen.
    const long up = laid_out ? up_laid_out : up_kept;
    const long other = laid_out ? up_kept : up_laid_out;
    if (up > reported->row && other <= reported->row) laid_out = !laid_out;
  }
  long up = laid_out ? up_laid_out : up_kept;
  if (reported) up = std::min(up, reported->row);
  redraw_from(row, up, columns);
}

// The redraw from column 1 of the line `row`, which begins `rows_up` rows
// above the cursor's row on the terminal.
void Screen::redraw_from(long row, long rows_up, std::size_t columns) {
  if (rows_up > 0) append_csi(bytes_, static_cast<std::size_t>(rows_up), 'A');
  bytes_.push_back('\r');
  cursor_ = Cell{cursor_.row - std::max<long>(rows_up, 0), 0};
  while (!row_starts_.empty() && first_kept_row_ + static_cast<long>(row_starts_.size()) > row)
    row_starts_.pop_back();
  row_starts_.push_back(cursor_.row);
  if (row < first_kept_row_) {
    row_starts_.assign(1, cursor_.row);
    first_kept_row_ = row;
  }
  finish_redraw(row, columns);
}

std::string Screen::bytes_to_go_below() const {
  if (kind_ != Kind::Terminal) return {};
  std::string bytes;
  if (last_terminal_row_ > cursor_.row)
    append_csi(bytes, static_cast<std::size_t>(last_terminal_row_ - cursor_.row), 'B');
  bytes += "\r\n";
  return bytes;
}

std::string Screen::take_bytes() {
  return std::exchange(bytes_, std::string());
}

}  // namespace kedra
