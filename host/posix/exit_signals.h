// Holding the signals by which a run may be ended from outside while a file
// is in a state that must not be left behind: a temporary name, a names
// file half overwritten.
#pragma once

#include <signal.h>

namespace kedra::host {

// The catchable signals whose default action ends the process and that may
// come at any moment, from outside. The faults (SIGSEGV and the like) come
// from the program's own instructions, and are not among them.
inline constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGPIPE,
                                         SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF,
                                         SIGXCPU, SIGPOLL, SIGPWR};

// The catchable signals whose default action ends the process wait while
// this is held, and are taken when it is let go.
class ExitSignalsHeld {
 public:
  ExitSignalsHeld();
  ~ExitSignalsHeld();
  ExitSignalsHeld(const ExitSignalsHeld&) = delete;
  ExitSignalsHeld& operator=(const ExitSignalsHeld&) = delete;

 private:
  sigset_t before_;
};

}  // namespace kedra::host
