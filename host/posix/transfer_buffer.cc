#include "host/posix/transfer_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace kedra::host {
namespace {

// The process's buffer while no one holds it. It is never freed: the exit
// gives its pages back with all the others.
char* spare = nullptr;

char* take_spare() {
  char* taken = spare;
  spare = nullptr;
  return taken != nullptr ? taken : new (std::nothrow) char[TransferBuffer::kSize];
}

}  // namespace

TransferBuffer::TransferBuffer(TransferBuffer&& other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)), capacity_(std::exchange(other.capacity_, 0)) {}

TransferBuffer& TransferBuffer::operator=(TransferBuffer&& other) noexcept {
  if (this != &other) {
    release();
    bytes_ = std::exchange(other.bytes_, nullptr);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

bool TransferBuffer::reserve(std::size_t size, std::size_t kept) {
  if (size <= capacity_) return true;
  if (size <= kSize && bytes_ == nullptr) {
    bytes_ = take_spare();
    capacity_ = bytes_ != nullptr ? kSize : 0;
    return bytes_ != nullptr;
  }
  const std::size_t grown = std::max({size, 2 * capacity_, kSize});
  char* larger = new (std::nothrow) char[grown];
  if (larger == nullptr) return false;
  if (kept != 0) std::memcpy(larger, bytes_, std::min(kept, capacity_));
  release();
  bytes_ = larger;
  capacity_ = grown;
  return true;
}

void TransferBuffer::release() {
  if (bytes_ == nullptr) return;
#ifdef KEDRA_PLAIN_TRANSFER_BUFFER
  const bool kept = false;  // every holder takes a buffer of its own
#else
  const bool kept = capacity_ == kSize && spare == nullptr;
#endif
  if (kept) {
    spare = bytes_;
  } else {
    delete[] bytes_;
  }
  bytes_ = nullptr;
  capacity_ = 0;
}

}  // namespace kedra::host
