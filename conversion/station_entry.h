// One record of the listing turned into the two things the names file needs
// of it: the station's name and its node address as six hyphenated pairs.
// Every record gives an entry, whatever it holds; nothing is checked.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kedra {

// How the bracket that opens the node-address field is found.
enum class BracketSearch {
  // The second "[" among those from column 8 on (the first "[" of the record
  // when none stands there): a "[" in the leading number is passed over.
  FromColumn8,
  // The second "[" of the record.
  FirstBracket,
};

struct StationEntry {
  std::string station_name;  // columns 8 to 19, blanks removed at both ends
  std::string node_address;  // 5 to 17 characters; 17 for a complete field
};

StationEntry extract_entry(std::string_view record, BracketSearch search);

// Room for a node address: six pairs and five hyphens.
using NodeAddressText = std::array<char, 17>;

// The same entry without a copy: the name is a view of `record`, the address
// one of `address`, where it is written.
struct StationEntryView {
  std::string_view station_name;
  std::string_view node_address;
};
StationEntryView extract_entry(std::string_view record, BracketSearch search,
                               NodeAddressText& address);

// Zero-fills an address field of up to twelve characters over its last blank
// and writes it as pairs: "····1B2C3D4E" gives "00-00-1B-2C-3D-4E".
std::string format_node_address(std::string_view field);
// The same, written into `out`; returns the view of `out` that holds it.
std::string_view format_node_address(std::string_view field, NodeAddressText& out);

}  // namespace kedra
