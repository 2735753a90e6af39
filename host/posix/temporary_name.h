// The names a temporary file takes beside the destination: unguessable, so
// that no other user can plant a file or a link under one beforehand, and
// different each time, also where the kernel's random source fails.
#pragma once

#include <cstdint>
#include <string>

namespace kedra::host {

// A new name ".kedra-<16 hex digits>.tmp" of 64 random bits: from
// getrandom(2), otherwise from /dev/urandom, otherwise from mixed_bits().
std::string temporary_name();

// 64 bits mixed from what differs between processes and between calls (the
// clocks, the process id, addresses of the stack and the program, a count of
// the calls): the last source where the host gives no random bytes at all.
// Two calls differ in their count as well as in their clocks.
std::uint64_t mixed_bits();

}  // namespace kedra::host
