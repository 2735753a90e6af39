// A listing table holding given records, for tests and benches of what
// reads a table: loaded as a run loads one, from a listing in memory that
// gives each record as a quoted field, which keeps every byte but the quote.
#pragma once

#include <cassert>
#include <string>
#include <vector>

#include "conversion/listing_table.h"
#include "conversion/record_reader.h"
#include "runtime/error_trap.h"
#include "tests/support/fake_file_system.h"

namespace kedra::testing {

// Fills slots 1 to n with `records` (none holding a double quote) and sets
// the last index to n; at most 1000 are taken.
inline void assign(ListingTable& table, const std::vector<std::string>& records) {
  std::string listing;
  for (const std::string& record : records) {
    assert(record.find('"') == std::string::npos);
    listing += '"' + record + "\"\r\n";
  }
  FakeFileSystem files;
  files.add_file("RECORDS", listing);
  ErrorTrap trap;
  RecordReader reader(files);
  open_listing(trap, reader, "RECORDS");
  table.load(trap, reader);
}

}  // namespace kedra::testing
