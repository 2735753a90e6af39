#include "conversion/station_entry.h"

#include <algorithm>
#include <array>
#include <cstring>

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

// The address field after the bracket `bracket`, or the first twelve columns
// when there is none (0).
std::string_view address_field(std::string_view record, std::size_t bracket) {
  if (bracket == 0) return columns(record, 1, kFieldWidth);
  return columns(record, bracket + 1, kFieldWidth);
}

// Pairing of a working value of twelve characters, that of every complete
// field whose last blank stands in its first ten columns: its six pairs
// joined by hyphens.
std::size_t pair_twelve(const char* working, NodeAddressText& out) {
  char* at = out.data();
  for (std::size_t from = 0; from < kFieldWidth; from += 2) {
    if (from != 0) *at++ = '-';
    std::memcpy(at, working + from, 2);
    at += 2;
  }
  return static_cast<std::size_t>(at - out.data());
}

// Pairing: characters 1-2, 3-4, 5-6, 7-8 and 9-10 of the working value,
// each followed by a hyphen, then its last two; each piece as far as the
// working value reaches. A piece is copied as two characters and counted as
// it is long: a character past it is overwritten by the next. Gives the
// length of the address.
std::size_t pair_up(const char* working, std::size_t length, NodeAddressText& out) {
  std::size_t used = 0;
  auto put = [&](std::size_t from, std::size_t count) {
    out[used] = working[from];
    out[used + 1] = working[from + 1];
    used += count;
  };
  for (std::size_t from = 0; from < 10; from += 2) {
    put(from, from < length ? std::min<std::size_t>(length - from, 2) : 0);
    out[used++] = '-';
  }
  put(length < 2 ? 0 : length - 2, std::min<std::size_t>(length, 2));
  return used;
}

}  // namespace

std::string_view format_node_address(std::string_view field, NodeAddressText& out) {
  field = columns(field, 1, kFieldWidth);
  const std::size_t last_blank = find_last_column(field, kBlank);
  if (field.size() == kFieldWidth && last_blank <= kZeros.size()) {
    // A complete field whose last blank, if any, stands in its first ten
    // columns, as every right-aligned address has it: the zeros take the
    // place of the characters up to that blank, and the twelve are paired.
    std::array<char, kFieldWidth> working;
    std::memcpy(working.data(), field.data(), kFieldWidth);
    std::memcpy(working.data(), kZeros.data(), last_blank);
    return {out.data(), pair_twelve(working.data(), out)};
  }
  // The field in twelve places, NULs after a shorter one and after the
  // twelve, so that a copy of twelve from any column stays inside.
  std::array<char, 2 * kFieldWidth> padded{};
  if (field.size() == kFieldWidth) {
    std::memcpy(padded.data(), field.data(), kFieldWidth);
  } else {
    field.copy(padded.data(), field.size());
  }

  // Zero fill: the first X characters of the zeros, X the column of the last
  // blank, then the last 12 - X characters of the field; the field itself
  // when it holds no blank. Copied in fixed lengths: what lies past the
  // working value is never used.
  const std::string_view zeros = columns(kZeros, 1, last_blank);
  const std::string_view rest =
      last_blank == 0 ? field : last_characters(field, kFieldWidth - last_blank);
  const std::size_t length = zeros.size() + rest.size();
  std::array<char, kZeros.size() + kFieldWidth> working;
  std::memcpy(working.data(), kZeros.data(), kZeros.size());
  std::memcpy(working.data() + zeros.size(), padded.data() + (rest.data() - field.data()),
              kFieldWidth);
  return {out.data(), pair_up(working.data(), length, out)};
}

StationEntry extract_entry(std::string_view record, BracketSearch search,
                           NodeAddressText& address) {
  const std::size_t bracket = address_bracket(record, search);
  return {trim_blanks(columns(record, kNameColumn, kNameWidth)),
          format_node_address(address_field(record, bracket), address), bracket != 0};
}

}  // namespace kedra
