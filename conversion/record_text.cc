/*
 * Moves the text into larger storage on request, which invalidates views taken earlier.
 */
#include "conversion/record_text.h"

#include <algorithm>

namespace kedra {

void RecordText::reserve(std::size_t room) {
  if (room <= room_) return;
  auto storage = std::make_unique_for_overwrite<char[]>(room);
  if (size_ != 0) std::memcpy(storage.get(), storage_.get(), size_);
  storage_ = std::move(storage);
  room_ = room;
}

void RecordText::grow(std::size_t count) {
  // Size 10, room 16 and count 40 give 50, not 32; count 1 gives 32.
  reserve(std::max(size_ + count, 2 * room_));
}

}  // namespace kedra
