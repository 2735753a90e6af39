/*
 * Blocks the ending signals for the lifetime of an object.
 */
#include "host/posix/exit_signals.h"

#include <initializer_list>

namespace kedra::host {

ExitSignalsHeld::ExitSignalsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (int signal : kEndingSignals) sigaddset(&held, signal);
  ::sigprocmask(SIG_BLOCK, &held, &before_);
}

// Puts the saved mask back instead of unblocking, so a signal an outer hold blocked stays blocked.
ExitSignalsHeld::~ExitSignalsHeld() {
  ::sigprocmask(SIG_SETMASK, &before_, nullptr);
}

}  // namespace kedra::host
