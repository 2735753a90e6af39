#include "host/posix/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>

#include "host/code_page_437.h"
#include "host/posix/dialogue_devices.h"

namespace kedra::host {
namespace {

// Whether any terminal shows the dialogue: the console output's, or the
// one that echoes it beside a redirected output for a program that reads
// entries. Where none does, the terminal's kind and characters are never
// looked at, and the environment is not asked about them.
bool shows_a_terminal(TerminalIo::Use use, bool input_redirected, bool output_redirected) {
  return !output_redirected || (use == TerminalIo::Use::Entries && !input_redirected);
}

KeyDecoder::Input input_kind(bool redirected, bool utf8) {
  if (redirected) return KeyDecoder::Input::Redirected;
  return utf8 ? KeyDecoder::Input::Utf8Terminal : KeyDecoder::Input::Terminal;
}

}  // namespace

TerminalIo::TerminalIo(Use use)
    : input_redirected_(::isatty(STDIN_FILENO) == 0),
      output_redirected_(::isatty(STDOUT_FILENO) == 0),
      shown_(shows_a_terminal(use, input_redirected_, output_redirected_)),
      utf8_(shown_ && locale_is_utf8()),
      rewraps_(shown_ && terminal_rewraps()),
      dumb_(shown_ && terminal_is_dumb()),
      columns_(80),
      keys_(input_kind(input_redirected_, utf8_)) {
  // A console output whose reader has gone, or a file of console output
  // that has reached the file-size limit, is a refused write, which stops
  // nothing: the names file is still made.
  ignore_for_the_run(SIGPIPE);
  ignore_for_the_run(SIGXFSZ);
  if (use == Use::OutputOnly) {
    ignore_for_the_run(SIGINT);
    return;
  }
  if (!input_redirected_) {
    raw_.emplace(STDIN_FILENO);
    // What was typed before raw mode is still queued; the terminal's own
    // mode has made each CR in it an LF.
    int queued = 0;
    if (raw_->active() && ::ioctl(STDIN_FILENO, FIONREAD, &queued) == 0 && queued > 0)
      keys_.typed_before_raw_mode(static_cast<std::size_t>(queued));
    if (output_redirected_) echo_fd_ = open_echo_terminal();
  }
  size_fd_ = !output_redirected_ ? STDOUT_FILENO : echo_fd_;
  if (raw_ && raw_->active()) set_stop_target(size_fd_);
  // SIGCONT and SIGWINCH get the key wait out of its poll through the pipe.
  if ((raw_ || size_fd_ >= 0) && open_wake_pipe() && size_fd_ >= 0) {
    note_resizes();
    resize_noted_ = true;
  }
  read_size();
}

void TerminalIo::read_size() {
  columns_ = columns_of(size_fd_);
  rows_ = rows_of(size_fd_);
}

TerminalIo::~TerminalIo() {
  set_stop_target(-1);
  if (resize_noted_) stop_noting_resizes();
  raw_.reset();
  close_wake_pipe();
  if (echo_fd_ >= 0) ::close(echo_fd_);
  // The terminal lives as long as the run.
  stops_held_.reset();
  put_back_all_signals();
}

void TerminalIo::show(int fd, std::string_view bytes) {
  if (!utf8_) return write_to_console(fd, bytes);
  std::string shown;
  shown.reserve(bytes.size());
  append_as_utf8(bytes, shown);
  write_to_console(fd, shown);
}

void TerminalIo::write_output(std::string_view bytes) {
  if (output_redirected_) return write_to_console(STDOUT_FILENO, bytes);
  show(STDOUT_FILENO, bytes);
}

void TerminalIo::write_echo(std::string_view bytes) {
  if (echo_fd_ >= 0) show(echo_fd_, bytes);
}

// The events since the last look; after a resize or a continue, once the
// size has settled: each resize of a storm (a window dragged) waits anew,
// so that the screen is drawn once, for the size it ends at. A continue
// waits too: a multiplexer continues a stopped program itself (tmux, GNU
// screen) and may pass a new width on just after, and a redraw made for
// the old width would land on the new one.
JobEvents TerminalIo::settled_events() {
  JobEvents events = take_job_events();
  if (!(events.resized || events.continued) || wake_fd() < 0) return events;
  constexpr int kSettle = 100;  // ms without a resize
  for (;;) {
    pollfd wake{wake_fd(), POLLIN, 0};
    const int woken = ::poll(&wake, 1, kSettle);
    if (woken == 0 || (woken < 0 && errno != EINTR)) return events;
    drain_wake_pipe();
    const JobEvents more = take_job_events();
    events.resized = events.resized || more.resized;
    events.continued = events.continued || more.continued;
    events.went_below = events.went_below || more.went_below;
  }
}

// A stop and continue, or a new width, since the last look.
std::optional<Key> TerminalIo::what_happened() {
  const JobEvents events = settled_events();
  resize_pending_ = resize_pending_ || events.resized;
  if (events.continued) {
    if (raw_) raw_->resume();
    read_size();
    resize_pending_ = false;
    return Key{events.went_below ? KeyKind::Continued : KeyKind::ContinuedInPlace};
  }
  if (resize_pending_) {
    resize_pending_ = false;
    const std::size_t before = columns_;
    read_size();
    if (columns_ != before) return Key{KeyKind::Resized};
  }
  return std::nullopt;
}

std::optional<Key> TerminalIo::read_key() {
  return keys_.read([this] { return what_happened(); });
}

void TerminalIo::discard_type_ahead() {
  if (!input_redirected_) keys_.discard();
}

void TerminalIo::pause() {
  timespec rest{0, 500'000'000};
  while (::nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
}

void TerminalIo::wait_for_key() {
  while (wait_for_key_or_continue()) {
  }
}

std::optional<Key> TerminalIo::wait_for_key_or_continue() {
  if (input_redirected_) return std::nullopt;
  std::optional<RawModeGuard> for_the_key;
  if (!raw_) for_the_key.emplace(STDIN_FILENO);
  for (;;) {
    const std::optional<Key> key = read_key();
    if (!key) return std::nullopt;
    if (key->kind == KeyKind::Continued || key->kind == KeyKind::ContinuedInPlace) return key;
    if (key->kind != KeyKind::Resized) return std::nullopt;
  }
}

void TerminalIo::take_late_answers() {
  keys_.take_late_cursor_reports();
}

std::optional<CursorReport> TerminalIo::cursor_position() {
  // Only the keyboard's own terminal can answer, and only in raw mode.
  if (!raw_ || !raw_->active() || size_fd_ < 0 || dumb_) return std::nullopt;
  return keys_.ask_cursor(size_fd_, std::chrono::milliseconds(200));
}

void TerminalIo::set_stop_bytes(std::string_view bytes) {
  host::set_stop_bytes(bytes);
}

// Ctrl-Z is blocked while held, and comes once it is let go: its handler
// then writes the stop bytes of the screen as it now is.
void TerminalIo::hold_stops(bool held) {
  static constexpr int kStop[] = {SIGTSTP};
  if (!raw_ || !raw_->active()) return;
  if (held) {
    stops_held_.emplace(kStop);
  } else {
    stops_held_.reset();
  }
}

}  // namespace kedra::host
