// What a conversion noticed of its listing that neither the console nor the
// names file shows. The rules convert such listings as they stand; these
// notes let the host tell the user why stations may be missing or odd.
#pragma once

#include <array>
#include <cstdint>

namespace kedra {

struct ListingNotes {
  // How many line feeds were read with no carriage return before them (a
  // file with Unix line ends): such lines are read as one record.
  std::uint64_t bare_line_feeds = 0;
  // True when records were left unread after the table's last slot.
  bool past_record_limit = false;
  // How many records of the converted range gave no node address from
  // square brackets, and the first few of their record numbers (1-based).
  static constexpr std::size_t kFirstFew = 5;
  std::uint32_t records_without_address = 0;
  std::array<std::uint32_t, kFirstFew> first_without_address{};
};

}  // namespace kedra
