// The owner of the signal dispositions: which action the needs of a signal
// come to, that the action set is that one, and that everything the owner
// changed is put back. The ways out that end the process run in a child.
#include "host/posix/signal_dispositions.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kedra::host {
namespace {

TEST(SignalDispositions, TheNeedsComeToOneDisposition) {
  const struct {
    SignalNeeds needs;
    Disposition expected;
  } rows[] = {
      {{}, Disposition::AsBefore},
      {{.ignored_before = true}, Disposition::AsBefore},
      {{.ignored = true}, Disposition::Ignored},
      {{.way_out = true}, Disposition::WayOut},
      {{.way_out = true, .ignored_before = true}, Disposition::Ignored},
      {{.ignored = true, .way_out = true}, Disposition::Ignored},
      {{.handled = true}, Disposition::OwnHandler},
      {{.handled = true, .ignored_before = true}, Disposition::Ignored},
      {{.way_out = true, .handled = true}, Disposition::OwnHandler},
      {{.ignored = true, .handled = true}, Disposition::Ignored},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.needs.ignored << row.needs.way_out << row.needs.handled
                                      << row.needs.ignored_before);
    EXPECT_EQ(disposition_for(row.needs), row.expected);
  }
}

void own_handler(int) {}

struct sigaction action_of(int signal_number) {
  struct sigaction action {};
  ::sigaction(signal_number, nullptr, &action);
  return action;
}

// What the action set for a signal is, as far as a test can tell.
Disposition disposition_set(int signal_number) {
  const struct sigaction action = action_of(signal_number);
  if (action.sa_handler == SIG_IGN) return Disposition::Ignored;
  if (action.sa_handler == SIG_DFL) return Disposition::AsBefore;
  if (action.sa_handler == own_handler) return Disposition::OwnHandler;
  EXPECT_NE(action.sa_flags & SA_RESTART, 0);
  return Disposition::WayOut;
}

// A signal's needs asked and let go in turn, each step with the action it
// leaves; every step also after the caller ignored the signal. At the end,
// the signal is as the caller left it.
TEST(SignalDispositions, EachStepSetsWhatTheNeedsComeTo) {
  enum class Step { WayOut, NoWayOut, Handle, NoHandler, Ignore };
  const struct {
    Step step;
    Disposition by_default;  // the caller left the default action
    Disposition ignored;     // the caller ignored the signal
  } steps[] = {
      {Step::WayOut, Disposition::WayOut, Disposition::Ignored},
      {Step::WayOut, Disposition::WayOut, Disposition::Ignored},
      {Step::NoWayOut, Disposition::WayOut, Disposition::Ignored},  // asked twice
      {Step::Handle, Disposition::OwnHandler, Disposition::Ignored},
      {Step::NoHandler, Disposition::WayOut, Disposition::Ignored},
      {Step::NoWayOut, Disposition::AsBefore, Disposition::Ignored},
      {Step::NoWayOut, Disposition::AsBefore, Disposition::Ignored},  // nothing left to let go
      {Step::WayOut, Disposition::WayOut, Disposition::Ignored},
      {Step::Ignore, Disposition::Ignored, Disposition::Ignored},
      // Ignored for the run: letting go of another need changes nothing.
      {Step::NoWayOut, Disposition::Ignored, Disposition::Ignored},
      {Step::Handle, Disposition::Ignored, Disposition::Ignored},
  };
  for (bool caller_ignores : {false, true}) {
    SCOPED_TRACE(caller_ignores ? "ignored by the caller" : "default");
    const int signal_number = SIGUSR1;
    std::signal(signal_number, caller_ignores ? SIG_IGN : SIG_DFL);
    for (std::size_t at = 0; at < std::size(steps); ++at) {
      SCOPED_TRACE(at);
      switch (steps[at].step) {
        case Step::WayOut:
          end_by_way_out(signal_number);
          break;
        case Step::NoWayOut:
          stop_ending_by_way_out(signal_number);
          break;
        case Step::Handle:
          handle_signal(signal_number, own_handler);
          break;
        case Step::NoHandler:
          stop_handling(signal_number);
          break;
        case Step::Ignore:
          ignore_for_the_run(signal_number);
          break;
      }
      const Disposition expected = caller_ignores ? steps[at].ignored : steps[at].by_default;
      EXPECT_EQ(disposition_set(signal_number), expected);
    }
    put_back_all_signals();
    EXPECT_EQ(action_of(signal_number).sa_handler, caller_ignores ? SIG_IGN : SIG_DFL);
    // Forgotten: a new need starts from the action as it now is.
    end_by_way_out(signal_number);
    EXPECT_EQ(disposition_set(signal_number),
              caller_ignores ? Disposition::Ignored : Disposition::WayOut);
    put_back_all_signals();
    std::signal(signal_number, SIG_DFL);
  }
}

// Each as it was, also where the sanitizers handle the faults themselves.
TEST(SignalDispositions, EverySignalChangedIsPutBack) {
  std::vector<int> changed(std::begin(kEndingSignals), std::end(kEndingSignals));
  changed.insert(changed.end(), std::begin(kFaultSignals), std::end(kFaultSignals));
  std::vector<void (*)(int)> before;
  for (int signal_number : changed) before.push_back(action_of(signal_number).sa_handler);
  for (int signal_number : changed) end_by_way_out(signal_number);
  handle_signal(SIGWINCH, own_handler);
  ignore_for_the_run(SIGXFSZ);
  put_back_all_signals();
  for (std::size_t at = 0; at < changed.size(); ++at) {
    EXPECT_EQ(action_of(changed[at]).sa_handler, before[at]) << strsignal(changed[at]);
  }
  EXPECT_EQ(action_of(SIGWINCH).sa_handler, SIG_DFL);
  EXPECT_EQ(action_of(SIGXFSZ).sa_handler, SIG_DFL);
}

bool blocked(int signal_number) {
  sigset_t mask;
  ::sigprocmask(SIG_BLOCK, nullptr, &mask);
  return sigismember(&mask, signal_number) == 1;
}

// Holds on one signal end in any order; the signal is taken once the last
// one ends, and one blocked before any hold stays blocked.
TEST(SignalDispositions, HoldsCompose) {
  static constexpr int kFirst[] = {SIGUSR1};
  static constexpr int kBoth[] = {SIGUSR1, SIGUSR2};
  auto first = std::make_unique<SignalsHeld>(kFirst);
  auto both = std::make_unique<SignalsHeld>(kBoth);
  EXPECT_TRUE(blocked(SIGUSR1));
  EXPECT_TRUE(blocked(SIGUSR2));
  first.reset();
  EXPECT_TRUE(blocked(SIGUSR1));
  both.reset();
  EXPECT_FALSE(blocked(SIGUSR1));
  EXPECT_FALSE(blocked(SIGUSR2));

  sigset_t before;
  sigemptyset(&before);
  sigaddset(&before, SIGUSR2);
  ::sigprocmask(SIG_BLOCK, &before, nullptr);
  {
    SignalsHeld held(kBoth);
    put_back_all_signals();  // gives no hold back: each hold does
    EXPECT_TRUE(blocked(SIGUSR1));
  }
  EXPECT_FALSE(blocked(SIGUSR1));
  EXPECT_TRUE(blocked(SIGUSR2));
  ::sigprocmask(SIG_UNBLOCK, &before, nullptr);
  {
    ExitSignalsHeld held;
    for (int signal_number : kEndingSignals) EXPECT_TRUE(blocked(signal_number));
  }
  for (int signal_number : kEndingSignals) EXPECT_FALSE(blocked(signal_number));
}

int way_out_pipe = -1;
void note(const char* byte) {
  [[maybe_unused]] const ssize_t written = ::write(way_out_pipe, byte, 1);
}
void write_way_out() {
  note("w");
}

struct Ending {
  int signal;       // 0: the child ends by itself
  std::string log;  // what it wrote, in order
};

// Runs `body` in a child whose way out writes "w" into a pipe; what killed
// it and what was written.
template <class Body>
Ending in_child(Body body) {
  int ends[2];
  EXPECT_EQ(::pipe(ends), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    way_out_pipe = ends[1];
    set_way_out(write_way_out);
    body();
    ::_exit(0);
  }
  ::close(ends[1]);
  Ending ending{0, ""};
  char byte;
  while (::read(ends[0], &byte, 1) == 1) ending.log += byte;
  ::close(ends[0]);
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  if (WIFSIGNALED(status)) ending.signal = WTERMSIG(status);
  return ending;
}

// Every signal with the way-out need runs the way out, then ends the
// process as its default would: also one that came while it was held,
// once the hold ends, and not one ignored for the run.
TEST(SignalDispositions, TheWayOutRunsThenTheSignalEndsTheProcess) {
  for (int signal_number : {SIGTERM, SIGHUP, SIGUSR1, SIGPIPE, SIGSEGV, SIGABRT}) {
    SCOPED_TRACE(strsignal(signal_number));
    const Ending ending = in_child([&] {
      end_by_way_out(signal_number);
      ::raise(signal_number);
    });
    EXPECT_EQ(ending.signal, signal_number);
    EXPECT_EQ(ending.log, "w");
  }
  const Ending held = in_child([] {
    end_by_way_out(SIGTERM);
    {
      ExitSignalsHeld hold;
      ::raise(SIGTERM);
      note("h");
    }
    note("x");
  });
  EXPECT_EQ(held.signal, SIGTERM);
  EXPECT_EQ(held.log, "hw");
  const Ending ignored = in_child([] {
    end_by_way_out(SIGPIPE);
    ignore_for_the_run(SIGPIPE);
    stop_ending_by_way_out(SIGPIPE);
    ::raise(SIGPIPE);
  });
  EXPECT_EQ(ignored.signal, 0);
  EXPECT_EQ(ignored.log, "");
}

}  // namespace
}  // namespace kedra::host
