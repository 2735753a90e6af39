// The listing held in memory: 1000 record slots numbered from 1, and the last
// index, the number of slots that loading went through.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "conversion/listing_notes.h"
#include "conversion/record_text.h"
#include "errors/error_class.h"

namespace kedra {

class ErrorTrap;
class RecordReader;

class ListingTable {
 public:
  static constexpr int kSlots = 1000;

  // Reads the listing that `reader` holds open (open_listing) into the
  // slots, to its end or to 1000 records, and closes it; each step runs
  // through `trap`. Gives None when the listing was read to its end,
  // otherwise the class of the failure that stopped loading: a read that the
  // host refused, or a reader with no listing open. Such a table is not the
  // listing: no names file comes from it. Running out of storage for a
  // record fails it too. A record that fails by the reading rules themselves
  // (nothing but spaces left) leaves its slot empty, and loading goes on.
  // Loading fills notes() as well; nothing it notes changes the table.
  ErrorClass load(ErrorTrap& trap, RecordReader& reader);

  // The record in slot `index` (1 to 1000), or the empty string. Valid until
  // the table is loaded again.
  std::string_view record(int index) const {
    const Slot& slot = slots_[index - 1];
    return text_.view(slot.offset, slot.length);
  }
  int last_index() const { return last_index_; }
  // What loading noticed of the listing: its bare LFs (all those the reader
  // took, from the first byte to where loading stopped) and whether records
  // were left past slot 1000. The part of the notes that only the names file
  // writer sees is left empty here; a front end copies these notes and lets
  // the writer add its part (write_names_file).
  const ListingNotes& notes() const { return notes_; }

 private:
  // Where a slot's record lies in the text; an empty slot has no length.
  struct Slot {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
  };

  void clear();
  // Gives slot `index` the text from `offset` to the end.
  void set_slot(int index, std::size_t offset);

  // The records one after the other, in a single allocation for a listing of
  // ordinary size: a run allocates nothing per record.
  RecordText text_;
  std::array<Slot, kSlots> slots_{};
  int last_index_ = 0;
  ListingNotes notes_;
};

// Opens the listing `name` with `reader`, as a step of `trap`: a missing
// listing runs the trap's not-found action. Gives the class of the failure,
// or None; the listing then stays open for the load, so that the file
// tested is the file read.
ErrorClass open_listing(ErrorTrap& trap, RecordReader& reader, std::string_view name);

// The first slot whose record begins with a digit; 1000 when none does.
int find_data_start(const ListingTable& table);

}  // namespace kedra
