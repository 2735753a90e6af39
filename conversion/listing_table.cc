#include "conversion/listing_table.h"

#include <algorithm>

#include "conversion/columns.h"
#include "conversion/record_reader.h"
#include "runtime/error_trap.h"

namespace kedra {

void ListingTable::load(ErrorTrap& trap, RecordReader& reader, std::string_view name) {
  std::fill(slots_.begin(), slots_.end(), std::string());
  last_index_ = 0;

  const bool opened = trap.run_step([&] { reader.open(name); }) == ErrorClass::None;
  int counter = 0;
  trap.run_step([&] { counter = 1; });
  // A listing that cannot be opened, or whose end cannot be tested, would keep
  // the loop going with reads that fail as well: loading ends there instead,
  // with the passes made so far.
  while (opened && counter <= kSlots) {
    bool at_end = true;
    if (trap.run_step([&] { at_end = reader.at_end(); }) != ErrorClass::None) break;
    if (at_end) break;
    trap.run_step([&] { slots_[counter - 1] = reader.read_record(); });
    ++counter;
  }
  trap.run_step([&] { reader.close(); });
  trap.run_step([&] { last_index_ = counter - 1; });
}

void ListingTable::assign(std::vector<std::string> records) {
  const std::size_t count = std::min<std::size_t>(records.size(), kSlots);
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    slots_[i] = i < count ? std::move(records[i]) : std::string();
  }
  last_index_ = static_cast<int>(count);
}

int find_data_start(const ListingTable& table) {
  for (int index = 1; index <= ListingTable::kSlots; ++index) {
    std::string_view first = columns(table.record(index), 1, 1);
    if (!first.empty() && first[0] >= '0' && first[0] <= '9') return index;
  }
  return ListingTable::kSlots;
}

}  // namespace kedra
