// Records one after the other in one text, as the listing table holds them
// and the record reader adds them: storage of its own, whose room is made
// once for a listing of ordinary size and whose length is kept here, so that
// adding a line of ordinary length is a few moves (copy_short) and a test of
// the room, with none of a string's bookkeeping around it.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "conversion/short_copy.h"

namespace kedra {

class RecordText {
 public:
  // The longest text that append() copies in fixed-length pieces.
  static constexpr std::size_t kShortCopy = 64;

  RecordText() = default;
  RecordText(const RecordText&) = delete;
  RecordText& operator=(const RecordText&) = delete;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // The text from `offset`, `length` bytes of it.
  std::string_view view(std::size_t offset, std::size_t length) const {
    return {storage_.get() + offset, length};
  }
  std::string_view view() const { return view(0, size_); }
  char operator[](std::size_t index) const { return storage_[index]; }

  // Makes room for `room` bytes in all; throws std::bad_alloc, with the text
  // as it was, where none can be had. So does every addition below.
  void reserve(std::size_t room);
  void push_back(char c) {
    if (size_ == room_) grow(1);
    storage_[size_++] = c;
  }
  void append(const char* bytes, std::size_t count) {
    if (count > room_ - size_) grow(count);
    char* const at = storage_.get() + size_;
    if (count <= kShortCopy) {
      copy_short<kShortCopy>(at, {bytes, count});
    } else {
      std::memcpy(at, bytes, count);
    }
    size_ += count;
  }
  // Cuts the text to its first `size` bytes; it never grows here.
  void cut(std::size_t size) { size_ = size; }
  // Takes out the byte at `index`: those after it move up by one.
  void erase_byte(std::size_t index) {
    std::memmove(storage_.get() + index, storage_.get() + index + 1, size_ - index - 1);
    --size_;
  }
  void clear() { size_ = 0; }

 private:
  // Makes room for `count` more bytes, twice the room at least.
  void grow(std::size_t count);

  std::unique_ptr<char[]> storage_;
  std::size_t size_ = 0;
  std::size_t room_ = 0;
};

}  // namespace kedra
