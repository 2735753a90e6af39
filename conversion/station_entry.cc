#include "conversion/station_entry.h"

#include <array>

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

}  // namespace

std::string_view format_node_address(std::string_view field, NodeAddressText& out) {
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
  auto put_pairs = [&](std::string_view working) {
    for (std::size_t pair = 1; pair <= 9; pair += 2) {
      put(columns(working, pair, 2));
      out[used++] = '-';
    }
    put(last_characters(working, 2));
  };
  // A full field, the usual case, is formatted with its length known, which
  // spares every pair its checks.
  const std::size_t length = zeros.size() + rest.size();
  if (length == kFieldWidth) {
    put_pairs(std::string_view(filled.data(), kFieldWidth));
  } else {
    put_pairs(std::string_view(filled.data(), length));
  }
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
