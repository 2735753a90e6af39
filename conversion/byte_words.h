// Eight bytes tested at once: the reader and the writer pass over runs of
// ordinary text a word at a time and look at single bytes only where a word
// holds one that matters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kedra::byte_words {

constexpr std::size_t kWordSize = sizeof(std::uint64_t);
constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kHighBits = 0x8080808080808080;

// The eight bytes from `bytes` on.
inline std::uint64_t load(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// True when one of the bytes of `word` is below `limit` (at most 128).
constexpr bool has_byte_below(std::uint64_t word, unsigned char limit) {
  return ((word - limit * kOnes) & ~word & kHighBits) != 0;
}

// True when one of the bytes of `word` is `c`.
constexpr bool has_byte(std::uint64_t word, unsigned char c) {
  return has_byte_below(word ^ (c * kOnes), 1);
}

// The bytes of `word` that are `c`, each marked by its high bit and nothing
// else: exact, unlike has_byte, which may mark bytes after a match too.
constexpr std::uint64_t bytes_equal_to(std::uint64_t word, unsigned char c) {
  constexpr std::uint64_t kLowBits = ~kHighBits;
  const std::uint64_t differ = word ^ (c * kOnes);
  return ~(((differ & kLowBits) + kLowBits) | differ | kLowBits);
}

}  // namespace kedra::byte_words
