// Raw mode on the keyboard's terminal, and the signals around it: every
// signal whose default action ends the process gives the terminal its own
// mode back first; Ctrl-Z takes the cursor below the entry, restores the
// mode and stops; a continue and a resize are noted for the key wait, which
// a byte on the wake pipe gets out of its poll.
#pragma once

#include <cstddef>
#include <string_view>

namespace kedra::host {

// Raw mode on a terminal for as long as the guard lives: no echo, no line
// editing, no signals from keys, no translation of CR; output processing
// stays on without turning LF into CR LF, and keys typed ahead are kept.
// The terminal's own mode comes back when the guard ends, at exit(), on
// every signal whose default action ends the process (restored, then the
// signal does what it would have done) and on std::terminate. SIGTSTP
// restores it and then stops the program; after SIGCONT, resume() takes raw
// mode again. One guard at a time.
class RawModeGuard {
 public:
  explicit RawModeGuard(int fd);
  ~RawModeGuard();
  RawModeGuard(const RawModeGuard&) = delete;
  RawModeGuard& operator=(const RawModeGuard&) = delete;

  bool active() const { return active_; }
  // Raw mode again, after the program was stopped and continued.
  void resume();

 private:
  bool active_ = false;
};

// Where a stop by Ctrl-Z writes its bytes (-1: nowhere), and the bytes; the
// last ones given are written, whole, however the stop falls.
void set_stop_target(int fd);
void set_stop_bytes(std::string_view bytes);

// What the signals noted since the last look; each is told once.
struct JobEvents {
  bool continued = false;
  bool went_below = false;  // the stop wrote its bytes first
  bool resized = false;
};
JobEvents take_job_events();

// The wake pipe, which SIGCONT and SIGWINCH write a byte into: opened once,
// its reading end for the key wait's poll (-1 when it could not be made).
bool open_wake_pipe();
void close_wake_pipe();
int wake_fd();
void drain_wake_pipe();
// SIGWINCH noted from now on, and given back to what it was.
void note_resizes();
void stop_noting_resizes();

}  // namespace kedra::host
