// The names file writer: the product of a run, a station-names file with a
// header line, one entry line per record of the range and a trailer of three
// comment lines, written whole or not at all.
#pragma once

#include <string_view>

#include "conversion/listing_notes.h"
#include "conversion/listing_table.h"
#include "conversion/station_entry.h"
#include "errors/error_class.h"
#include "host/file_system.h"
#include "runtime/error_trap.h"

namespace kedra {

// The comment line that closes every names file.
inline constexpr std::string_view kAuthorshipLine = "#Names file written by KEDRA";

// Writes the names file `destination` (a name as the user gives it) through
// `fs`: "$NETWORK", the entry line of every record from `first_index` to
// `last_index` (none when the first is greater), "#", the thank-you line and
// the authorship line. Each step runs through `trap`. Returns None when the
// file was written in full and put in place, otherwise the class of the first
// failure; the destination then stays as it was.
//
// With `notes`, the writer also sets its records_without_address and
// first_without_address (the other fields are left as they are): the
// records of the range whose entry gave no node address from brackets
// (StationEntry::address_from_brackets), counted as each entry is made, and
// the first few of their slot numbers in ascending order, zeros after them.
// They are counted whether or not the file could be written. A front end
// passes a copy of the table's notes, so that one value holds all of them.
ErrorClass write_names_file(ErrorTrap& trap, host::FileSystem& fs, std::string_view destination,
                            const ListingTable& table, int first_index, int last_index,
                            BracketSearch search, ListingNotes* notes = nullptr);

}  // namespace kedra
