// Positions in records and names are 1-based columns. These are the only
// functions that turn a column into an offset; everything else speaks columns.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace kedra {

// Up to `count` characters from column `first` on; empty past the end.
inline std::string_view columns(std::string_view text, std::size_t first, std::size_t count) {
  if (first < 1 || first > text.size()) return {};
  // The bounds are tested above: no substr(), whose own test would throw.
  return {text.data() + (first - 1), std::min(count, text.size() - (first - 1))};
}

// Everything from column `first` on.
inline std::string_view columns_from(std::string_view text, std::size_t first) {
  return columns(text, first, std::string_view::npos);
}

// The last `count` characters, or the whole text when it is shorter.
inline std::string_view last_characters(std::string_view text, std::size_t count) {
  return count >= text.size() ? text : std::string_view(text.data() + (text.size() - count), count);
}

// The column of the last `c`; 0 when there is none.
inline std::size_t find_last_column(std::string_view text, char c) {
  std::size_t offset = text.rfind(c);
  return offset == std::string_view::npos ? 0 : offset + 1;
}

}  // namespace kedra
