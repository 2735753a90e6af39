// Copies of short texts in pieces of a fixed length, for the places that
// copy a text of a few dozen characters for every record: a call of the
// library's copy for such a text costs more than the copy itself.
#pragma once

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

// Copies `text` of at most `Most` characters (32 or 64) to `at`; gives where
// it ends. The text is copied as two pieces of a fixed length, its first and
// its last 32, 16, 8, 4 or 2 characters, which overlap where the text is
// shorter than two pieces: the compiler makes each piece a move or two.
template <std::size_t Most>
inline char* copy_short(char* at, std::string_view text) {
  static_assert(Most == 32 || Most == 64);
  const std::size_t size = text.size();
  if (Most == 64 && size >= 32) {
    copy_first_and_last<32>(at, text);
  } else if (size >= 16) {
    copy_first_and_last<16>(at, text);
  } else if (size >= 8) {
    copy_first_and_last<8>(at, text);
  } else if (size >= 4) {
    copy_first_and_last<4>(at, text);
  } else if (size >= 2) {
    copy_first_and_last<2>(at, text);
  } else if (size == 1) {
    at[0] = text[0];
  }
  return at + size;
}

}  // namespace kedra
