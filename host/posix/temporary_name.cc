/*
 * Builds each name from eight bytes taken from the first source that can fill them all: the two
 * kernel sources in turn, then a hash computed in the process. A source that fails midway leaves
 * nothing that counts, since the next one writes again from the first byte. The call counter is
 * the only state kept between calls.
 */
#include "host/posix/temporary_name.h"

#include <fcntl.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>

#include "host/posix/descriptor.h"
#include "host/posix/uninterrupted.h"

namespace kedra::host {
namespace {

// Fills `bits` with `read(buffer, size)` (a host call that may hand over
// fewer bytes than asked); false when it fails or gives nothing.
template <class Read>
bool filled(unsigned char* bits, std::size_t size, Read read) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = uninterrupted([&] { return read(bits + got, size - got); });
    // Zero has to count as failure, or a source at its end would keep this loop running for good.
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

bool from_getrandom(unsigned char* bits, std::size_t size) {
  return filled(bits, size, [](unsigned char* at, std::size_t n) { return ::getrandom(at, n, 0); });
}

bool from_urandom(unsigned char* bits, std::size_t size) {
  const Descriptor urandom(uninterrupted(
      [] { return ::open("/dev/urandom", O_RDONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC); }));
  return urandom.valid() && filled(bits, size, [&](unsigned char* at, std::size_t n) {
           return ::read(urandom.get(), at, n);
         });
}

// One step of SplitMix64: every input bit reaches every output bit.
std::uint64_t mixed(std::uint64_t value) {
  // Without this addition zero would come out as zero, as the shifts and multiplications leave it
  // unchanged.
  value += 0x9e3779b97f4a7c15u;
  value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9u;
  value = (value ^ (value >> 27)) * 0x94d049bb133111ebu;
  return value ^ (value >> 31);
}

std::uint64_t nanoseconds(clockid_t clock) {
  struct timespec now {};
  ::clock_gettime(clock, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u +
         static_cast<std::uint64_t>(now.tv_nsec);
}

}  // namespace

std::uint64_t mixed_bits() {
  static std::atomic<std::uint64_t> calls{0};
  const int on_the_stack = 0;
  std::uint64_t state = mixed(calls.fetch_add(1) + 1);
  for (std::uint64_t part :
       {nanoseconds(CLOCK_REALTIME), nanoseconds(CLOCK_MONOTONIC),
        static_cast<std::uint64_t>(::getpid()),
        static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&on_the_stack)),
        static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&mixed_bits))}) {
    // Each step is one-to-one in the state, so two calls with equal clocks, process id and
    // addresses still differ through their counts.
    state = mixed(state ^ part);
  }
  return state;
}

std::string temporary_name() {
  unsigned char bits[8] = {};
  if (!from_getrandom(bits, sizeof bits) && !from_urandom(bits, sizeof bits)) {
    std::uint64_t value = mixed_bits();
    for (unsigned char& b : bits) {
      // Lowest byte first: a value ending in 0x0123 gives 0x23, then 0x01.
      b = static_cast<unsigned char>(value);
      value >>= 8;
    }
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name = ".kedra-";
  for (unsigned char b : bits) {
    // High half first, so 0x3f becomes "3f" and 0x05 keeps its zero.
    name += kHex[b >> 4];
    name += kHex[b & 15];
  }
  return name + ".tmp";
}

}  // namespace kedra::host
