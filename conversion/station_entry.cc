#include "conversion/station_entry.h"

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

std::string format_node_address(std::string_view field) {
  field = columns(field, 1, kFieldWidth);
  std::string working;
  std::size_t last_blank = find_last_column(field, kBlank);
  if (last_blank == 0) {
    working = field;
  } else {
    working = columns(kZeros, 1, last_blank);
    working += last_characters(field, kFieldWidth - last_blank);
  }

  std::string address;
  for (std::size_t pair = 1; pair <= 9; pair += 2) {
    address += columns(working, pair, 2);
    address += '-';
  }
  address += last_characters(working, 2);
  return address;
}

StationEntry extract_entry(std::string_view record, BracketSearch search) {
  StationEntry entry;
  entry.station_name = trim_blanks(columns(record, kNameColumn, kNameWidth));
  entry.node_address = format_node_address(address_field(record, search));
  return entry;
}

}  // namespace kedra
