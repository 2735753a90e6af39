#include "host/posix/key_reader.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>

#include "host/diagnostics.h"
#include "host/file_report.h"
#include "host/posix/raw_mode.h"
#include "host/posix/write_all.h"

namespace kedra::host {

namespace {

// A keyboard that cannot be read or waited on gives no more keys, as at
// its end; standard error names the host's reason.
void tell_refused(const char* call, int error) {
  tell(std::string("standard input could not be read (") + call + ": " + host_error_words(error) +
       "); taken as the end of the keyboard input");
}

bool worth_waiting(int error) {
  return error == EINTR || error == EAGAIN || error == EWOULDBLOCK;
}

// How long a cursor report is still looked for after its ask, beyond the
// short wait of the ask itself: a slow link's answer comes late.
constexpr std::chrono::milliseconds kLateReportWait{1000};

}  // namespace

void KeyReader::read_input() {
  char bytes[512];
  const ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
  // Nothing to read yet on a descriptor left non-blocking: the poll waits.
  if (got < 0 && worth_waiting(errno)) return;
  if (got <= 0) {
    if (got < 0) tell_refused("read", errno);
    input_ended_ = true;
    return;
  }
  const auto now = KeyDecoder::Clock::now();
  std::string_view input(bytes, static_cast<std::size_t>(got));
  const std::size_t early = std::min(typed_before_raw_mode_, input.size());
  decoder_.feed_typed_before_raw_mode(input.substr(0, early), now);
  decoder_.feed(input.substr(early), now);
  typed_before_raw_mode_ -= early;
}

// Reports that come after their ask gave up are taken out of the keys.
void KeyReader::take_reports_owed() {
  if (reports_owed_ > 0 && KeyDecoder::Clock::now() >= owed_until_) reports_owed_ = 0;
  while (reports_owed_ > 0 && decoder_.take_cursor_report()) --reports_owed_;
}

std::optional<Key> KeyReader::read(const std::function<std::optional<Key>()>& events) {
  using Clock = KeyDecoder::Clock;
  for (;;) {
    take_reports_owed();
    if (std::optional<Key> key = decoder_.next(Clock::now())) return key;
    if (input_ended_) return decoder_.next_at_end();
    if (std::optional<Key> event = events()) return event;
    int wait = -1;
    if (const auto deadline = decoder_.deadline()) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
      wait = static_cast<int>(std::max<long>(left.count(), 0));
    }
    pollfd ready[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_fd(), POLLIN, 0}};
    const int polled = ::poll(ready, wake_fd() >= 0 ? 2 : 1, wait);
    if (polled < 0 && !worth_waiting(errno)) {
      tell_refused("poll", errno);
      input_ended_ = true;
      continue;
    }
    if (polled <= 0) continue;
    if ((ready[1].revents & POLLIN) != 0) drain_wake_pipe();
    // A standard input that fails (POLLNVAL, POLLERR) is read too: the
    // read's failure ends the input, where waiting again would spin.
    if ((ready[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0) read_input();
  }
}

std::optional<CursorReport> KeyReader::ask_cursor(int fd, std::chrono::milliseconds wait) {
  using Clock = KeyDecoder::Clock;
  if (input_ended_ || write_to_end(fd, "\x1b[6n") != 0) return std::nullopt;
  const auto deadline = Clock::now() + wait;
  ++reports_owed_;
  owed_until_ = Clock::now() + kLateReportWait;
  for (;;) {
    // The answers come in the order of the asks: the last one is this one's.
    while (std::optional<CursorReport> report = decoder_.take_cursor_report()) {
      if (reports_owed_ > 0 && --reports_owed_ == 0) return report;
    }
    if (!read_input_before(deadline)) return std::nullopt;
  }
}

void KeyReader::take_late_cursor_reports() {
  for (;;) {
    take_reports_owed();
    if (reports_owed_ == 0 || !read_input_before(owed_until_)) return;
  }
}

bool KeyReader::read_input_before(KeyDecoder::Clock::time_point deadline) {
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - KeyDecoder::Clock::now());
  if (left.count() <= 0 || input_ended_) return false;
  pollfd ready{STDIN_FILENO, POLLIN, 0};
  const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
  if (polled < 0 && !worth_waiting(errno)) return false;
  if (polled > 0) read_input();
  return true;
}

void KeyReader::discard() {
  ::tcflush(STDIN_FILENO, TCIFLUSH);
  decoder_.clear();
  typed_before_raw_mode_ = 0;
}

}  // namespace kedra::host
