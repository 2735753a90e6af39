// Eight bytes tested at once: the reader and the writer pass over runs of
// ordinary text a word at a time and look at single bytes only where a word
// holds one that matters.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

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

// The four bytes from `bytes` on, in the low half of a word: for tests that
// ask of every byte alike, two of them make a word.
inline std::uint64_t load_half(const char* bytes) {
  std::uint32_t half;
  std::memcpy(&half, bytes, sizeof half);
  return half;
}

// Copies `count` bytes from `from` to `to`, as std::memcpy does; up to
// thirty-two as a head and a tail, each of up to two words, that overlap in
// the middle.
inline void copy(char* to, const char* from, std::size_t count) {
  constexpr std::size_t kPair = 2 * kWordSize;
  if (count > 2 * kPair) {
    std::memcpy(to, from, count);
  } else if (count >= kPair) {
    char head[kPair];
    char tail[kPair];
    std::memcpy(head, from, kPair);
    std::memcpy(tail, from + count - kPair, kPair);
    std::memcpy(to, head, kPair);
    std::memcpy(to + count - kPair, tail, kPair);
  } else if (count >= kWordSize) {
    const std::uint64_t head = load(from);
    const std::uint64_t tail = load(from + count - kWordSize);
    std::memcpy(to, &head, kWordSize);
    std::memcpy(to + count - kWordSize, &tail, kWordSize);
  } else if (count >= 4) {
    std::uint32_t head;
    std::uint32_t tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + count - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + count - 4, &tail, 4);
  } else {
    for (std::size_t i = 0; i < count; ++i) to[i] = from[i];
  }
}

// True when one of the bytes of `word` is below `limit` (at most 128).
constexpr bool has_byte_below(std::uint64_t word, unsigned char limit) {
  return ((word - limit * kOnes) & ~word & kHighBits) != 0;
}

// The bytes of `word` that are `c`, each marked by its high bit and nothing
// else.
constexpr std::uint64_t bytes_equal_to(std::uint64_t word, unsigned char c) {
  constexpr std::uint64_t kLowBits = ~kHighBits;
  const std::uint64_t differ = word ^ (c * kOnes);
  return ~(((differ & kLowBits) + kLowBits) | differ | kLowBits);
}

// The bytes of `word` below `limit` (at most 128), each marked by its high
// bit and nothing else.
constexpr std::uint64_t bytes_below(std::uint64_t word, unsigned char limit) {
  constexpr std::uint64_t kLowBits = ~kHighBits;
  return ~(((word & kLowBits) + (128 - limit) * kOnes) | word) & kHighBits;
}

// The offset of the first byte, in memory order, that `marks` marks; `marks`
// must mark one.
inline std::size_t first_marked(std::uint64_t marks) {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<std::size_t>(std::countr_zero(marks)) / 8;
  } else {
    return static_cast<std::size_t>(std::countl_zero(marks)) / 8;
  }
}

// The offset of the last byte, in memory order, that `marks` marks; `marks`
// must mark one.
inline std::size_t last_marked(std::uint64_t marks) {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<std::size_t>(63 - std::countl_zero(marks)) / 8;
  } else {
    return static_cast<std::size_t>(63 - std::countr_zero(marks)) / 8;
  }
}

// A mask of the high bits of the first `count` bytes (fewer than eight) of a
// word loaded from memory.
constexpr std::uint64_t first_bytes(std::size_t count) {
  const std::uint64_t low = (std::uint64_t{1} << (8 * count)) - 1;
  return (std::endian::native == std::endian::little ? low : ~(~std::uint64_t{0} >> (8 * count))) &
         kHighBits;
}

// True when a byte of `text` is below `limit` (at most 128). A text of four
// bytes or more is read as words, the last of them overlapping the one
// before it: nothing outside the text is read, and a text of up to sixteen
// bytes takes two words.
inline bool has_byte_below(std::string_view text, unsigned char limit) {
  const char* const bytes = text.data();
  const std::size_t size = text.size();
  if (size >= kWordSize) {
    std::uint64_t found =
        bytes_below(load(bytes), limit) | bytes_below(load(bytes + size - kWordSize), limit);
    for (std::size_t i = kWordSize; i + kWordSize < size; i += kWordSize) {
      found |= bytes_below(load(bytes + i), limit);
    }
    return found != 0;
  }
  if (size >= 4) {
    // Both halves of a word from the first four bytes and the last four.
    return bytes_below(load_half(bytes) | (load_half(bytes + size - 4) << 32), limit) != 0;
  }
  for (std::size_t i = 0; i < size; ++i) {
    if (static_cast<unsigned char>(bytes[i]) < limit) return true;
  }
  return false;
}

}  // namespace kedra::byte_words
