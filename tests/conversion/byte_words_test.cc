// The word tests mark exactly the bytes they name, whatever the bytes beside
// them hold, and the marks lead back to the bytes' places in memory.
#include "conversion/byte_words.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kedra::byte_words {
namespace {

TEST(ByteWords, MarksExactlyTheBytesMeant) {
  // Every byte value at every place, beside neighbours that match and
  // neighbours that do not (a borrow or carry from a neighbour must not mark).
  for (unsigned char neighbour : {0x00, 0x1F, 0x20, 0x2C, 0x2D, 0x7F, 0x80, 0xFF}) {
    for (std::size_t place = 0; place < kWordSize; ++place) {
      for (int value = 0; value < 256; ++value) {
        std::array<char, kWordSize> bytes;
        bytes.fill(static_cast<char>(neighbour));
        bytes[place] = static_cast<char>(value);
        const std::uint64_t word = load(bytes.data());
        std::uint64_t below = 0;
        std::uint64_t commas = 0;
        for (std::size_t i = 0; i < kWordSize; ++i) {
          std::array<char, kWordSize> mark{};
          mark[i] = static_cast<char>(0x80);
          const auto c = static_cast<unsigned char>(bytes[i]);
          if (c < 32) below |= load(mark.data());
          if (c == ',') commas |= load(mark.data());
        }
        EXPECT_EQ(bytes_below(word, 32), below) << value << " at " << place;
        EXPECT_EQ(bytes_equal_to(word, ','), commas) << value << " at " << place;
        EXPECT_EQ(has_byte_below(word, 32), below != 0) << value << " at " << place;
        if (value == ',' && neighbour != ',') {
          EXPECT_EQ(first_marked(commas), place);
          EXPECT_EQ(last_marked(commas), place);
        }
      }
    }
  }
}

TEST(ByteWords, FirstAndLastOfSeveralMarks) {
  const std::array<char, kWordSize> bytes = {'a', ' ', 'b', ' ', ' ', 'c', 'd', 'e'};
  const std::uint64_t blanks = bytes_equal_to(load(bytes.data()), ' ');
  EXPECT_EQ(first_marked(blanks), 1u);
  EXPECT_EQ(last_marked(blanks), 4u);
  EXPECT_EQ(last_marked(blanks & first_bytes(4)), 3u);
  EXPECT_EQ(blanks & first_bytes(1), 0u);
}

// Texts of every length up to five words, read as overlapping words: a low
// byte is found wherever it stands, and nothing outside the text is read or
// written (the sanitizers see to the reading; guards to the writing).
TEST(ByteWords, TextsOfEveryLengthAreTestedAndCopiedWhole) {
  for (std::size_t length = 0; length <= 5 * kWordSize; ++length) {
    // On the heap at its own length, so that a read past it is seen.
    std::vector<char> text(length);
    for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>('A' + i % 26);
    const std::string_view view(text.data(), length);
    EXPECT_FALSE(has_byte_below(view, 32)) << length;
    for (std::size_t at = 0; at < length; ++at) {
      text[at] = '\x1f';
      EXPECT_TRUE(has_byte_below(view, 32)) << length << " at " << at;
      text[at] = 'A';
    }
    std::string copied(length + 2, '#');
    copy(copied.data() + 1, text.data(), length);
    EXPECT_EQ(copied, "#" + std::string(view) + "#") << length;
  }
}

}  // namespace
}  // namespace kedra::byte_words
