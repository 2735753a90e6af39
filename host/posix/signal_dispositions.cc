#include "host/posix/signal_dispositions.h"

#include <atomic>
#include <cerrno>
#include <csignal>

namespace kedra::host {
namespace {

// What the owner knows of one signal. Only the main flow reads and changes
// it; the handlers read nothing of it.
struct Owned {
  bool saved = false;  // `before` holds the action from before the first change
  struct sigaction before {};
  Disposition set = Disposition::AsBefore;  // the action the signal has now
  void (*set_handler)(int) = nullptr;       // with it, for OwnHandler
  bool ignored = false;
  int way_out = 0;  // how many times asked and not let go
  int handled = 0;
  void (*handler)(int) = nullptr;
  int holds = 0;
  bool blocked_before = false;  // blocked when the first hold began
};
Owned owned[NSIG];

// The handlers read this one, at any moment.
std::atomic<void (*)()> way_out_action{nullptr};
static_assert(std::atomic<void (*)()>::is_always_lock_free);

bool known(int signal_number) {
  return signal_number > 0 && signal_number < NSIG;
}

void run_way_out_and_end(int signal_number) {
  if (void (*way_out)() = way_out_action.load()) way_out();
  // The default action ends the process here.
  take_default_action(signal_number);
}

// Sets the action; `old`, where given, receives the one before it.
void set_action(int signal_number, void (*handler)(int), int flags,
                struct sigaction* old = nullptr) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  ::sigaction(signal_number, &action, old);
}

// Sets the action that the signal's needs now come to; nothing when the
// signal has it already.
void apply(int signal_number) {
  Owned& signal = owned[signal_number];
  if (!signal.saved && signal.ignored) {
    // Ignoring wins whatever the action before was: that one is kept by the
    // same call that sets the new one.
    set_action(signal_number, SIG_IGN, 0, &signal.before);
    signal.saved = true;
    signal.set = Disposition::Ignored;
    return;
  }
  if (!signal.saved) {
    ::sigaction(signal_number, nullptr, &signal.before);
    signal.saved = true;
  }
  const SignalNeeds needs{signal.ignored, signal.way_out > 0, signal.handled > 0,
                          signal.before.sa_handler == SIG_IGN};
  const Disposition wanted = disposition_for(needs);
  if (wanted == signal.set &&
      (wanted != Disposition::OwnHandler || signal.handler == signal.set_handler)) {
    return;
  }
  signal.set = wanted;
  signal.set_handler = signal.handler;
  switch (wanted) {
    case Disposition::AsBefore:
      ::sigaction(signal_number, &signal.before, nullptr);
      return;
    case Disposition::Ignored:
      return set_action(signal_number, SIG_IGN, 0);
    case Disposition::WayOut:
      // The action is the default again on entry, and the signal is not
      // blocked in its handler: the way out ends as the signal would.
      return set_action(signal_number, run_way_out_and_end, SA_RESETHAND | SA_NODEFER | SA_RESTART);
    case Disposition::OwnHandler:
      return set_action(signal_number, signal.handler, SA_RESTART);
  }
}

void let_go(int signal_number, int Owned::*count) {
  if (!known(signal_number) || owned[signal_number].*count == 0) return;
  --(owned[signal_number].*count);
  apply(signal_number);
}

}  // namespace

Disposition disposition_for(const SignalNeeds& needs) {
  if (needs.ignored || (needs.ignored_before && (needs.way_out || needs.handled))) {
    return Disposition::Ignored;
  }
  if (needs.handled) return Disposition::OwnHandler;
  if (needs.way_out) return Disposition::WayOut;
  return Disposition::AsBefore;
}

void ignore_for_the_run(int signal_number) {
  if (!known(signal_number)) return;
  owned[signal_number].ignored = true;
  apply(signal_number);
}

void set_way_out(void (*way_out)()) {
  way_out_action.store(way_out);
}

void end_by_way_out(int signal_number) {
  if (!known(signal_number)) return;
  ++owned[signal_number].way_out;
  apply(signal_number);
}

void stop_ending_by_way_out(int signal_number) {
  let_go(signal_number, &Owned::way_out);
}

void handle_signal(int signal_number, void (*handler)(int)) {
  if (!known(signal_number)) return;
  ++owned[signal_number].handled;
  owned[signal_number].handler = handler;
  apply(signal_number);
}

void stop_handling(int signal_number) {
  let_go(signal_number, &Owned::handled);
}

void take_default_action(int signal_number) {
  const int saved_errno = errno;
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  struct sigaction own {};
  ::sigaction(signal_number, &default_action, &own);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  ::raise(signal_number);
  ::sigaction(signal_number, &own, nullptr);
  errno = saved_errno;
}

void put_back_all_signals() {
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    Owned& signal = owned[signal_number];
    if (!signal.saved) continue;
    ::sigaction(signal_number, &signal.before, nullptr);
    const int holds = signal.holds;
    const bool blocked_before = signal.blocked_before;
    signal = Owned{};
    signal.holds = holds;  // a hold still open gives itself back
    signal.blocked_before = blocked_before;
  }
  set_way_out(nullptr);
}

SignalsHeld::SignalsHeld(std::span<const int> signals) : signals_(signals) {
  sigset_t held;
  sigemptyset(&held);
  for (int signal_number : signals_) {
    if (!known(signal_number) || owned[signal_number].holds++ > 0) continue;
    sigaddset(&held, signal_number);
  }
  // The mask before the hold comes back from the call that makes it.
  sigset_t mask;
  ::sigprocmask(SIG_BLOCK, &held, &mask);
  for (int signal_number : signals_) {
    if (known(signal_number) && sigismember(&held, signal_number) == 1) {
      owned[signal_number].blocked_before = sigismember(&mask, signal_number) == 1;
    }
  }
}

SignalsHeld::~SignalsHeld() {
  sigset_t released;
  sigemptyset(&released);
  for (int signal_number : signals_) {
    if (!known(signal_number) || owned[signal_number].holds == 0) continue;
    if (--owned[signal_number].holds == 0 && !owned[signal_number].blocked_before) {
      sigaddset(&released, signal_number);
    }
  }
  ::sigprocmask(SIG_UNBLOCK, &released, nullptr);
}

}  // namespace kedra::host
