// The listing held in memory: 1000 record slots numbered from 1, and the last
// index, the number of slots that loading went through.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kedra {

class ErrorTrap;
class RecordReader;

class ListingTable {
 public:
  static constexpr int kSlots = 1000;

  // Opens the listing `name` with `reader`, reads it into the slots to its
  // end or to 1000 records, and closes it; each step runs through `trap`.
  void load(ErrorTrap& trap, RecordReader& reader, std::string_view name);

  // The record in slot `index` (1 to 1000), or the empty string.
  const std::string& record(int index) const { return slots_[index - 1]; }
  int last_index() const { return last_index_; }

  // Fills slots 1 to n with `records` and sets the last index to n: a table
  // built directly, without a listing file.
  void assign(std::vector<std::string> records);

 private:
  std::array<std::string, kSlots> slots_;
  int last_index_ = 0;
};

// The first slot whose record begins with a digit; 1000 when none does.
int find_data_start(const ListingTable& table);

}  // namespace kedra
