#include "conversion/listing_table.h"

#include "conversion/columns.h"
#include "conversion/record_reader.h"
#include "runtime/error_trap.h"

namespace kedra {
namespace {

// Room for the text of a listing of ordinary size: 1000 lines of some 60
// bytes. A larger listing grows the text as it needs.
constexpr std::size_t kTextReserve = 64 * 1024;

}  // namespace

void ListingTable::clear() {
  text_.clear();
  slots_.fill(Slot{});
  last_index_ = 0;
  notes_ = ListingNotes{};
}

void ListingTable::set_slot(int index, std::size_t offset) {
  slots_[index - 1] = {static_cast<std::uint32_t>(offset),
                       static_cast<std::uint32_t>(text_.size() - offset)};
}

namespace {

// The one failure by which the reading rules themselves end a record: nothing
// but spaces left. Any other is the host refusing a read, or no storage for
// the record; either way the table would not be the listing.
bool fails_by_the_rules(ErrorClass failure) {
  return failure == ErrorClass::InputPastEndOfFile;
}

}  // namespace

ErrorClass open_listing(ErrorTrap& trap, RecordReader& reader, std::string_view name) {
  return trap.run_step([&] { reader.open(name); });
}

ErrorClass ListingTable::load(ErrorTrap& trap, RecordReader& reader) {
  clear();
  text_.reserve(kTextReserve);

  ErrorClass failure = ErrorClass::None;
  int counter = 0;
  trap.run_step([&] { counter = 1; });
  while (failure == ErrorClass::None && counter <= kSlots) {
    // The end test and the read of a pass, as one step: a failure of the
    // end test leaves `at_end` set and ends loading, whatever its class; a
    // failure of the read is told apart by `at_end` being clear.
    bool at_end = true;
    const ErrorClass taken = trap.run_step([&] {
      at_end = reader.at_end();
      if (at_end) return;
      // Read straight onto the end of the text: a failed read leaves the
      // text as it was, and the slot empty.
      const std::size_t offset = text_.size();
      reader.read_record(text_);
      set_slot(counter, offset);
    });
    if (at_end) {
      failure = taken;
      break;
    }
    if (!fails_by_the_rules(taken)) failure = taken;
    ++counter;
  }
  if (failure == ErrorClass::None && counter > kSlots) {
    // Loading stopped at the last slot with data left: a record was left
    // unread unless nothing but spaces remain, which a further read would
    // refuse. Only the next byte past the spaces is looked at. A refused
    // read here leaves the note unset and the load as it was.
    trap.run_step([&] { notes_.past_record_limit = reader.record_follows(); });
  }
  notes_.bare_line_feeds = reader.bare_line_feeds();
  trap.run_step([&] { reader.close(); });
  trap.run_step([&] { last_index_ = counter - 1; });
  return failure;
}

int find_data_start(const ListingTable& table) {
  for (int index = 1; index <= ListingTable::kSlots; ++index) {
    std::string_view first = columns(table.record(index), 1, 1);
    if (!first.empty() && first[0] >= '0' && first[0] <= '9') return index;
  }
  return ListingTable::kSlots;
}

}  // namespace kedra
