// An entry and a node address as strings of their own, for tests, fuzz
// targets and benches that keep or compare them; the programs use the views
// that the extraction gives, written straight into the names file.
#pragma once

#include <string>
#include <string_view>

#include "conversion/station_entry.h"

namespace kedra::testing {

struct EntryStrings {
  std::string station_name;
  std::string node_address;
};

inline EntryStrings extract_entry(std::string_view record, BracketSearch search) {
  NodeAddressText address;
  const StationEntry entry = kedra::extract_entry(record, search, address);
  return {std::string(entry.station_name), std::string(entry.node_address)};
}

inline std::string format_node_address(std::string_view field) {
  NodeAddressText address;
  return std::string(kedra::format_node_address(field, address));
}

}  // namespace kedra::testing
