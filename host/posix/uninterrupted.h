// A host call made again for as long as it is interrupted. The program's own
// handlers restart what they interrupt; EINTR reaches a call only where a
// file system or a device returns it itself, and nothing is wrong then.
#pragma once

#include <cerrno>
#include <type_traits>

namespace kedra::host {

// Calls `call` until it returns anything but a failure with EINTR, and
// returns that. A failure is a null pointer or a negative number, as the
// host's calls give them; errno is set by the last call only. Never for
// close(2), which has let go of the descriptor whatever it returns.
template <class Call>
auto uninterrupted(Call call) {
  for (;;) {
    errno = 0;
    auto result = call();
    bool failed;
    if constexpr (std::is_pointer_v<decltype(result)>) {
      failed = result == nullptr;
    } else {
      failed = result < 0;
    }
    if (!failed || errno != EINTR) return result;
  }
}

}  // namespace kedra::host
