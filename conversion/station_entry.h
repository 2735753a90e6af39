// One record of the listing turned into the two things the names file needs
// of it: the station's name and its node address as six hyphenated pairs.
// Every record gives an entry, whatever it holds; nothing is checked.
#pragma once

#include <array>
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

// Room for a node address: six pairs and five hyphens.
using NodeAddressText = std::array<char, 17>;

// The entry of a record: its name is a view of the record, its address one
// of the text it is written into.
struct StationEntry {
  std::string_view station_name;  // columns 8 to 19, blanks removed at both ends
  std::string_view node_address;  // 5 to 17 characters; 17 for a complete field
  // False when the search found no bracket to open the address field, so
  // that the address was made of the record's first twelve columns: such a
  // record gave no node address from brackets (a trailer line, a title). A
  // field after a bracket counts as from brackets however short or odd it is,
  // and no closing "]" is looked for: the address is made without one.
  bool address_from_brackets = true;
};
StationEntry extract_entry(std::string_view record, BracketSearch search, NodeAddressText& address);

// Zero-fills an address field of up to twelve characters over its last blank
// and writes it as pairs into `out`: "····1B2C3D4E" gives
// "00-00-1B-2C-3D-4E". Returns the view of `out` that holds it.
std::string_view format_node_address(std::string_view field, NodeAddressText& out);

}  // namespace kedra
