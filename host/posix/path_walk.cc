/*
 * Tells from the text alone, with no host call, whether a path names one of the process's own
 * descriptors and which one; any other spelling gives -1.
 */
#include "host/posix/path_walk.h"

namespace kedra::host {
namespace {

// The stream number that `digits` spell, or -1.
int stream_number(std::string_view digits) {
  // Nine digits, at most 999999999, fit a 32-bit int, so the sum below cannot overflow.
  if (digits.empty() || digits.size() > 9) return -1;
  int number = 0;
  for (char c : digits) {
    // A slash fails too: /dev/fd/3/x names no stream.
    if (c < '0' || c > '9') return -1;
    number = number * 10 + (c - '0');
  }
  return number;
}

}  // namespace

int stream_named(std::string_view path, pid_t process, pid_t thread) {
  for (std::string_view prefix : {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/"}) {
    if (path.starts_with(prefix)) return stream_number(path.substr(prefix.size()));
  }
  if (!path.starts_with("/proc/")) return -1;
  const std::string own = "/proc/" + std::to_string(process);
  for (const std::string& fds : {own + "/fd/", own + "/task/" + std::to_string(thread) + "/fd/"}) {
    if (path.starts_with(fds)) return stream_number(path.substr(fds.size()));
  }
  return -1;
}

}  // namespace kedra::host
