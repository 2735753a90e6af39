// Copies of short texts in pieces of a fixed length, for the places that
// copy a text of a few dozen characters for every record: a call of the
// library's copy for such a text costs more than the copy itself.
#pragma once

#include <bit>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace kedra {

// Copies the first and the last `Piece` characters of `text`, which has
// from `Piece` to twice as many, to `at`.
template <std::size_t Piece>
inline void copy_first_and_last(char* at, std::string_view text) {
  const std::size_t last = text.size() - Piece;
  std::memcpy(at, text.data(), Piece);
  std::memcpy(at + last, text.data() + last, Piece);
}

// Copies `text` of at most `Most` characters (a power of two) to `at`; gives
// where it ends. The text is copied as two pieces of a fixed length, its
// first and its last Most / 2, Most / 4 and so on down to one character,
// which overlap where the text is shorter than two pieces: the compiler makes
// each piece a move or two.
template <std::size_t Most>
inline char* copy_short(char* at, std::string_view text) {
  static_assert(std::has_single_bit(Most));
  if constexpr (Most == 1) {
    if (!text.empty()) at[0] = text[0];
  } else if (text.size() >= Most / 2) {
    copy_first_and_last<Most / 2>(at, text);
  } else {
    copy_short<Most / 2>(at, text);
  }
  return at + text.size();
}

}  // namespace kedra
