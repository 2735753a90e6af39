// Storage for the bytes of a file on their way to or from the host, never
// initialised: pages that nothing is written to are never touched. A run
// reads its listing whole before it makes its names file, so the listing's
// buffer, given back when the listing is closed, is taken again for the
// names file's content: the pages that the read touched serve the names
// file as well, instead of as many fresh ones. Whoever finds the process's
// buffer held gets one of its own. The programs have a single thread.
#pragma once

#include <cstddef>

namespace kedra::host {

class TransferBuffer {
 public:
  // The size of the process's buffer; a listing of ordinary size is read in
  // one piece of it, and a names file of 1000 lines fits in it.
  static constexpr std::size_t kSize = 64 * 1024;

  TransferBuffer() = default;  // holds no storage
  ~TransferBuffer() { release(); }
  TransferBuffer(TransferBuffer&& other) noexcept;
  TransferBuffer& operator=(TransferBuffer&& other) noexcept;
  TransferBuffer(const TransferBuffer&) = delete;
  TransferBuffer& operator=(const TransferBuffer&) = delete;

  // Holds at least `size` bytes afterwards, the first `kept` of them those
  // held before. The first storage taken is the process's buffer where it is
  // free. False, with the storage as it was, when no storage can be had.
  bool reserve(std::size_t size, std::size_t kept);
  // Gives the storage up: the process's buffer goes back for the next taker.
  void release();

  char* data() const { return bytes_; }
  std::size_t capacity() const { return capacity_; }

 private:
  char* bytes_ = nullptr;
  std::size_t capacity_ = 0;
};

}  // namespace kedra::host
