// Any bytes as a record, with both bracket searches: the entry has a name of
// at most 12 characters and an address of 5 to 17, and both are the ones a
// plain reading of the extraction rules, written here position by position,
// gives; the name is a view into the record.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "conversion/station_entry.h"

namespace {

using kedra::BracketSearch;

[[noreturn]] void fault(const char* what, const char* search = "") {
  std::fprintf(stderr, "station_entry_fuzz: %s %s\n", what, search);
  std::abort();
}

[[noreturn]] void fault(const char* what, BracketSearch search) {
  fault(what, search == BracketSearch::FromColumn8 ? "(FromColumn8)" : "(FirstBracket)");
}

// The character at 1-based position `at`, which must exist.
char at(std::string_view text, std::size_t position) {
  return text[position - 1];
}

// The first "[" at position `from` or later; 0 when there is none.
std::size_t bracket_from(std::string_view record, std::size_t from) {
  for (std::size_t p = from; p <= record.size(); ++p) {
    if (at(record, p) == '[') return p;
  }
  return 0;
}

std::string plain_name(std::string_view record) {
  std::string name;
  for (std::size_t p = 8; p <= 19 && p <= record.size(); ++p) name += at(record, p);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  while (!name.empty() && name.front() == ' ') name.erase(0, 1);
  return name;
}

// The column of the "[" that opens the address field; 0 when none does.
std::size_t plain_bracket(std::string_view record, BracketSearch search) {
  if (search == BracketSearch::FromColumn8) {
    std::size_t p = record.size() >= 8 ? bracket_from(record, 8) : 0;
    return bracket_from(record, p + 1);
  }
  std::size_t p = bracket_from(record, 1) + 1;
  return bracket_from(record, p);
}

std::string plain_field(std::string_view record, BracketSearch search) {
  const std::size_t q = plain_bracket(record, search);
  std::string field;
  for (std::size_t i = q + 1; i <= q + 12 && i <= record.size(); ++i) field += at(record, i);
  return field;
}

std::string plain_address(const std::string& field) {
  const std::string zeros = "0000000000";
  std::size_t last_blank = 0;
  for (std::size_t p = 1; p <= field.size() && p <= 12; ++p) {
    if (at(field, p) == ' ') last_blank = p;
  }
  std::string w;
  if (last_blank == 0) {
    w = field;
  } else {
    w = zeros.substr(0, last_blank);
    const std::size_t keep = 12 - last_blank;
    w += field.size() <= keep ? field : field.substr(field.size() - keep);
  }
  std::string address;
  for (std::size_t first = 1; first <= 9; first += 2) {
    for (std::size_t p = first; p <= first + 1 && p <= w.size(); ++p) address += at(w, p);
    address += '-';
  }
  address += w.size() < 2 ? w : w.substr(w.size() - 2);
  return address;
}

void check(std::string_view record, BracketSearch search) {
  kedra::NodeAddressText text;
  const kedra::StationEntry entry = kedra::extract_entry(record, search, text);
  if (entry.station_name.size() > 12) fault("name longer than 12", search);
  const std::size_t length = entry.node_address.size();
  if (length < 5 || length > 17) fault("address not of 5 to 17 characters", search);
  if (entry.station_name != plain_name(record)) fault("name differs from the rules", search);
  if (entry.address_from_brackets != (plain_bracket(record, search) != 0))
    fault("address from brackets differs from the rules", search);
  const std::string field = plain_field(record, search);
  const std::string address = plain_address(field);
  if (entry.node_address != address) fault("address differs from the rules", search);
  kedra::NodeAddressText formatted;
  if (kedra::format_node_address(field, formatted) != address)
    fault("format differs from the rules", search);
  if (field.size() == 12 && length != 17) fault("a complete field not of 17", search);
  // The name is a view into the record, not a copy.
  if (!entry.station_name.empty() &&
      (entry.station_name.data() < record.data() ||
       entry.station_name.data() + entry.station_name.size() > record.data() + record.size())) {
    fault("the name is no view into the record", search);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view record(reinterpret_cast<const char*>(data), size);
  check(record, BracketSearch::FromColumn8);
  check(record, BracketSearch::FirstBracket);
  // Without its first byte, any bytes also stand for an address field alone.
  if (size > 0) {
    const std::string_view field = record.substr(1, 12);
    kedra::NodeAddressText text;
    if (kedra::format_node_address(field, text) != plain_address(std::string(field))) {
      fault("format of a field alone differs");
    }
  }
  return 0;
}
