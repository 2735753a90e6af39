// What a conversion noticed of its listing that neither the console nor the
// names file shows. The rules convert such listings as they stand; these
// notes let the host tell the user why stations may be missing or odd.
//
// ListingTable::load fills the first two fields (ListingTable::notes());
// write_names_file, given the notes, fills the last two.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kedra {

struct ListingNotes {
  // How many line feeds were read with no carriage return directly before
  // them in the file (a file with Unix line ends): such lines are read as
  // one record. Only the bytes that loading read count.
  std::uint64_t bare_line_feeds = 0;
  // True when loading filled the last slot and a further record was left
  // unread: a byte other than a space came before the end of the data. An
  // empty line (a CR LF alone) is a record too; trailing spaces, a 1Ah or
  // the file's end are not.
  bool past_record_limit = false;
  // How many records of the converted range gave no node address from
  // square brackets (StationEntry::address_from_brackets), and the first
  // few of their record numbers (1-based slot numbers, ascending; zeros
  // after the last one noted).
  static constexpr std::size_t kFirstFew = 5;
  std::uint32_t records_without_address = 0;
  std::array<std::uint32_t, kFirstFew> first_without_address{};
};

}  // namespace kedra
