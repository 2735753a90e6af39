// A listing table filled directly from records, without a listing file, for
// tests and benches of what reads a table.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "conversion/listing_table.h"

namespace kedra::testing {

struct ListingTableAccess {
  // Fills slots 1 to n with `records` and sets the last index to n.
  static void assign(ListingTable& table, const std::vector<std::string>& records) {
    table.clear();
    const std::size_t count = std::min<std::size_t>(records.size(), ListingTable::kSlots);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t offset = table.text_.size();
      table.text_.append(records[i]);
      table.set_slot(static_cast<int>(i) + 1, offset);
    }
    table.last_index_ = static_cast<int>(count);
  }
};

inline void assign(ListingTable& table, const std::vector<std::string>& records) {
  ListingTableAccess::assign(table, records);
}

}  // namespace kedra::testing
