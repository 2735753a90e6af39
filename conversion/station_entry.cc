#include "conversion/station_entry.h"

#include <array>
#include <bit>
#include <cstring>

#include "conversion/byte_words.h"
#include "conversion/columns.h"

namespace kedra {
namespace {

constexpr std::size_t kNameColumn = 8;
constexpr std::size_t kNameWidth = 12;
constexpr std::size_t kFieldWidth = 12;
constexpr std::string_view kZeros = "0000000000";  // ten, not twelve
constexpr char kBlank = ' ';
constexpr char kBracket = '[';

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && text.back() == kBlank) text.remove_suffix(1);
  while (!text.empty() && text.front() == kBlank) text.remove_prefix(1);
  return text;
}

// The column of the "[" that opens the address field; 0 when there is none.
std::size_t address_bracket(std::string_view record, BracketSearch search) {
  if (search == BracketSearch::FromColumn8) {
    std::size_t first = find_column(record, kBracket, kNameColumn);
    return find_column(record, kBracket, first + 1);
  }
  std::size_t first = find_column(record, kBracket) + 1;
  return find_column(record, kBracket, first);
}

std::string_view address_field(std::string_view record, BracketSearch search) {
  std::size_t bracket = address_bracket(record, search);
  if (bracket == 0) return columns(record, 1, kFieldWidth);
  return columns(record, bracket + 1, kFieldWidth);
}

// The column of the last blank among the twelve characters from `field` on;
// 0 when there is none. Read as two words that overlap in the middle.
std::size_t last_blank_of_twelve(const char* field) {
  static_assert(kFieldWidth == 4 + byte_words::kWordSize);
  if constexpr (std::endian::native == std::endian::little) {
    // In a word loaded from memory, a later byte is a higher one.
    auto last_marked = [](std::uint64_t marks) {
      return static_cast<std::size_t>(63 - std::countl_zero(marks)) / 8 + 1;
    };
    if (std::uint64_t marks = byte_words::bytes_equal_to(byte_words::load(field + 4), kBlank)) {
      return 4 + last_marked(marks);
    }
    // Only the first four bytes are left to look at.
    constexpr std::uint64_t kFirstFour = 0x80808080;
    if (std::uint64_t marks =
            byte_words::bytes_equal_to(byte_words::load(field), kBlank) & kFirstFour) {
      return last_marked(marks);
    }
    return 0;
  } else {
    return find_last_column(std::string_view(field, kFieldWidth), kBlank);
  }
}

}  // namespace

std::string_view format_node_address(std::string_view field, NodeAddressText& out) {
  // The usual case: a field of twelve characters whose zeros, if any, stand
  // in its place, so that the working value is twelve characters as well.
  if (field.size() >= kFieldWidth) {
    const std::size_t last_blank = last_blank_of_twelve(field.data());
    if (last_blank <= kZeros.size()) {
      // The field with its columns 1 to the last blank zeroed, then laid out
      // as six pairs and five hyphens, all in place.
      std::array<char, kFieldWidth> working;
      std::memcpy(working.data(), field.data(), kFieldWidth);
      std::memset(working.data(), '0', last_blank);
      for (std::size_t pair = 0; pair < 6; ++pair) {
        out[3 * pair] = working[2 * pair];
        out[3 * pair + 1] = working[2 * pair + 1];
        if (pair < 5) out[3 * pair + 2] = '-';
      }
      return {out.data(), out.size()};
    }
  }

  field = columns(field, 1, kFieldWidth);
  // The zero-filled field: at most twelve characters, built in place over
  // zeros, so that only the rest of the field is copied.
  std::array<char, kFieldWidth> filled;
  filled.fill('0');
  std::string_view zeros;
  std::string_view rest = field;
  if (std::size_t last_blank = find_last_column(field, kBlank); last_blank != 0) {
    zeros = columns(kZeros, 1, last_blank);
    rest = last_characters(field, kFieldWidth - last_blank);
  }
  rest.copy(filled.data() + zeros.size(), rest.size());

  // Pairs are at most two characters: copied one by one, not by a call.
  std::size_t used = 0;
  auto put = [&](std::string_view pair) {
    if (!pair.empty()) out[used++] = pair[0];
    if (pair.size() > 1) out[used++] = pair[1];
  };
  const std::string_view working(filled.data(), zeros.size() + rest.size());
  for (std::size_t pair = 1; pair <= 9; pair += 2) {
    put(columns(working, pair, 2));
    out[used++] = '-';
  }
  put(last_characters(working, 2));
  return {out.data(), used};
}

std::string format_node_address(std::string_view field) {
  NodeAddressText text;
  return std::string(format_node_address(field, text));
}

StationEntryView extract_entry(std::string_view record, BracketSearch search,
                               NodeAddressText& address) {
  return {trim_blanks(columns(record, kNameColumn, kNameWidth)),
          format_node_address(address_field(record, search), address)};
}

StationEntry extract_entry(std::string_view record, BracketSearch search) {
  NodeAddressText address;
  StationEntryView entry = extract_entry(record, search, address);
  return {std::string(entry.station_name), std::string(entry.node_address)};
}

}  // namespace kedra
