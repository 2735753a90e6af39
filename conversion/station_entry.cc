#include "conversion/station_entry.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "conversion/columns.h"

namespace kedra {
namespace {

constexpr std::size_t kNameColumn = 8;
constexpr std::size_t kNameWidth = 12;
constexpr std::size_t kFieldWidth = 12;
constexpr std::string_view kZeros = "0000000000";  // ten, not twelve
constexpr char kBlank = ' ';
constexpr char kBracket = '[';

// Blanks removed at both ends of a text of up to twelve characters. Each
// loop is written out, one test a column: the compiler does so at -O3 on its
// own, at -O2 only when asked.
std::string_view trim_blanks(std::string_view text) {
  std::size_t end = text.size();
#pragma GCC unroll 12
  for (; end > 0; --end) {
    if (text[end - 1] != kBlank) break;
  }
  std::size_t start = 0;
#pragma GCC unroll 12
  for (; start < end; ++start) {
    if (text[start] != kBlank) break;
  }
  return {text.data() + start, end - start};
}

// Columns 8 to 19, blanks removed at both ends.
std::string_view station_name(std::string_view record) {
  const std::string_view name = columns(record, kNameColumn, kNameWidth);
  // All twelve columns, as every data line has them: the same trim over a
  // length the compiler knows, so that only the blanks are tested.
  if (name.size() == kNameWidth) return trim_blanks({name.data(), kNameWidth});
  return trim_blanks(name);
}

// The text that follows the first "[" of `text`; none when it holds no "[".
std::optional<std::string_view> after_bracket(std::string_view text) {
  const void* found = text.empty() ? nullptr : std::memchr(text.data(), kBracket, text.size());
  if (found == nullptr) return std::nullopt;
  const char* next = static_cast<const char*>(found) + 1;
  return std::string_view(next, static_cast<std::size_t>(text.data() + text.size() - next));
}

// The text after the "[" that opens the address field; none when no bracket
// does.
std::optional<std::string_view> after_address_bracket(std::string_view record,
                                                      BracketSearch search) {
  if (search == BracketSearch::FromColumn8) {
    // The next "[" after the first one from column 8 on; the record's first
    // "[" when none stands there.
    const std::optional<std::string_view> first = after_bracket(columns_from(record, kNameColumn));
    return after_bracket(first ? *first : record);
  }
  const std::optional<std::string_view> first = after_bracket(record);
  return first ? after_bracket(*first) : std::nullopt;
}

#ifndef KEDRA_PLAIN_COMPLETE_FIELD
// Twelve zeros in six pairs: a complete field's address before its characters
// after the last blank take their places.
constexpr std::string_view kZeroAddress = "00-00-00-00-00-00";

// The address of a complete field of twelve characters whose last blank, if
// any, stands in its first ten places, as every right-aligned address has
// it: every character up to that blank becomes a zero, and the twelve are
// paired. Made from the right: the address starts as twelve zeros in pairs,
// and the field's characters after its last blank take their places in it,
// up to that blank. False, with `out` of no use, when the last blank stands
// at place 11 or 12, which leaves a working value of 11 or 10 characters.
bool pair_complete_field(const char* field, NodeAddressText& out) {
  std::memcpy(out.data(), kZeroAddress.data(), out.size());
  // Twelve places, written out into one test and one store a place: the
  // compiler does so at -O3 on its own, at -O2 only when asked.
#pragma GCC unroll 12
  for (std::size_t place = kFieldWidth; place > 0; --place) {
    const char c = field[place - 1];
    if (c == kBlank) return place <= kZeros.size();
    // Place p (from 0) stands in pair p / 2, after p / 2 hyphens.
    out[(place - 1) + (place - 1) / 2] = c;
  }
  return true;
}
#endif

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

// The address of any field of up to twelve characters, by the zero fill and
// the pairing as they are defined for every length. Out of line: it is
// the rare case, and inlined it would make the common one's caller save
// registers for it on every record.
[[gnu::noinline]] std::string_view format_any_field(std::string_view field, NodeAddressText& out) {
  const std::size_t last_blank = find_last_column(field, kBlank);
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

}  // namespace

// The address of the field that starts `field`: its first twelve characters,
// or all of them when it has fewer. A complete field by its own path where it
// can (KEDRA_PLAIN_FORMS=COMPLETE_FIELD takes every field by the general one,
// for the bench's ablation row), any other by the general one.
std::string_view format_node_address(std::string_view field, NodeAddressText& out) {
#ifndef KEDRA_PLAIN_COMPLETE_FIELD
  if (field.size() >= kFieldWidth && pair_complete_field(field.data(), out)) {
    return {out.data(), out.size()};
  }
#endif
  return format_any_field(columns(field, 1, kFieldWidth), out);
}

StationEntry extract_entry(std::string_view record, BracketSearch search,
                           NodeAddressText& address) {
  const std::optional<std::string_view> after = after_address_bracket(record, search);
  // Without a bracket, the record's first twelve columns stand for the field.
  const std::string_view field_start = after ? *after : record;
  const std::string_view name = station_name(record);
  return {name, format_node_address(field_start, address), after.has_value()};
}

}  // namespace kedra
