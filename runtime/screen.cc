#include "runtime/screen.h"

#include <string>
#include <utility>

namespace kedra {
namespace {

void append_csi(std::string& bytes, std::size_t amount, char final_byte) {
  bytes += "\x1b[";
  bytes += std::to_string(amount);
  bytes.push_back(final_byte);
}

}  // namespace

bool Screen::fits(std::size_t length) const {
  return position_.count == 0 || position_.count + length <= kWidth;
}

void Screen::write(std::string_view text) {
  for (char c : text) {
    if (kind_ == Kind::Terminal && position_.count == kWidth) line_end();
    bytes_.push_back(c);
    ++position_.count;
  }
}

void Screen::line_end() {
  bytes_ += "\r\n";
  ++position_.row;
  position_.count = 0;
  if (position_.row > last_row_) last_row_ = position_.row;
}

void Screen::move_to(long row, std::size_t count) {
  const Position target{row, count};
  if (kind_ != Kind::Terminal || target == position_) return;
  if (row == position_.row && position_.count < kWidth) {
    if (count < position_.count) append_csi(bytes_, position_.count - count, 'D');
    if (count > position_.count) append_csi(bytes_, count - position_.count, 'C');
  } else {
    // From just past column 80 a relative move is ambiguous between
    // terminals; a carriage return is not.
    if (row < position_.row) append_csi(bytes_, static_cast<std::size_t>(position_.row - row), 'A');
    if (row > position_.row) append_csi(bytes_, static_cast<std::size_t>(row - position_.row), 'B');
    bytes_.push_back('\r');
    if (count > 0) append_csi(bytes_, count, 'C');
  }
  position_ = target;
}

std::string Screen::take_bytes() {
  return std::exchange(bytes_, std::string());
}

}  // namespace kedra
