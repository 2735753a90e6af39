// The one owner of the signal dispositions that the program changes, and of
// the signals it holds. Each part asks for what it needs of a signal; the
// owner keeps the signal's action from before its first change, sets the
// action that all needs together come to, and puts everything back: a need
// let go, the end of the run, the way out of a handler.
#pragma once

#include <signal.h>

#include <span>

namespace kedra::host {

// The catchable signals whose default action ends the process and that may
// come at any moment, from outside.
inline constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGPIPE,
                                         SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF,
                                         SIGXCPU, SIGPOLL, SIGPWR};
// The ones that come from the program's own instructions, and SIGSYS.
inline constexpr int kFaultSignals[] = {SIGSYS, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};

// What one signal's needs come to.
enum class Disposition {
  AsBefore,    // the action it had before the owner changed it
  Ignored,     // nothing happens
  WayOut,      // the way out runs, then the signal does what its default does
  OwnHandler,  // the handler that a part gave
};

// The needs asked of one signal, and how the caller left it.
struct SignalNeeds {
  bool ignored = false;         // for the run
  bool way_out = false;         // asked by at least one part
  bool handled = false;         // a part's own handler
  bool ignored_before = false;  // the caller ignored it (nohup, a pipeline)
};

// Ignoring wins over everything, and a signal that the caller ignores stays
// ignored; a part's own handler wins over the way out.
Disposition disposition_for(const SignalNeeds& needs);

// The signal does nothing for the rest of the run: SIGPIPE and SIGXFSZ make
// the write that meets them fail instead, SIGINT has no effect on a program
// that reads no entry.
void ignore_for_the_run(int signal_number);

// What runs first when a signal with the way-out need ends the process: a
// function that only makes async-signal-safe calls (nullptr: none).
void set_way_out(void (*way_out)());
// While asked (as often as let go), the signal runs the way out, then ends
// the process as its default action would.
void end_by_way_out(int signal_number);
void stop_ending_by_way_out(int signal_number);

// While asked, `handler` takes the signal, restarting the calls it
// interrupts (SA_RESTART). One handler per signal.
void handle_signal(int signal_number, void (*handler)(int));
void stop_handling(int signal_number);

// From inside a handler: the signal's default action now (a stop stops the
// program here until it is continued), then the handler is put back.
// Async-signal-safe.
void take_default_action(int signal_number);

// Every disposition that the owner changed given back as it was before, and
// every need forgotten: the end of the run.
void put_back_all_signals();

// The signals named wait while this lives, and are taken when the last hold
// on each of them ends; holds on the same signal compose in any order, and a
// signal that was blocked before the first hold stays blocked. `signals`
// outlives the hold.
class SignalsHeld {
 public:
  explicit SignalsHeld(std::span<const int> signals);
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  std::span<const int> signals_;
};

// The signals by which a run may be ended from outside held, while a file is
// in a state that must not be left behind: a temporary name, a names file
// half overwritten.
class ExitSignalsHeld : public SignalsHeld {
 public:
  ExitSignalsHeld() : SignalsHeld(kEndingSignals) {}
};

}  // namespace kedra::host
