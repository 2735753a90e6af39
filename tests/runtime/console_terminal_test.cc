// The console on a real pseudo-terminal: the driver program prompts, the
// emulated screen shows what it wrote.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/temp_dir.h"
#include "tests/support/pty_session.h"

namespace kedra {
namespace {

using testing::PtyOptions;
using testing::PtySession;

constexpr std::string_view kPrompt = "Please enter DRIVE:PATH\\NAME for input file: ";
constexpr std::string_view kSecond = "Now enter the destination DRIVE:PATH\\NAME: ";

std::string driver() {
  const char* bin = std::getenv("KEDRA_BIN_DIR");
  return std::string(bin != nullptr ? bin : ".") + "/console_driver";
}

bool cursor_at(const PtySession& session, int row, int column) {
  return session.screen().cursor_row() == row && session.screen().cursor_column() == column;
}

// After "Hit any key to return to system" the keys typed during the pause
// are discarded: a key sent at once leaves the program waiting. A key sent
// after the pause ends it, with a line end; it is sent again only if the
// program has not answered within half a second, as under a heavy load.
void press_a_key_to_end(PtySession& session, std::string_view key) {
  session.send(key);
  EXPECT_FALSE(session.wait_for_exit(PtySession::Duration(1000))) << session.report();
  const int row = session.screen().cursor_row();
  for (int attempt = 0; attempt < 20; ++attempt) {
    session.send(key);
    if (session.wait_until([&] { return session.screen().cursor_row() != row; },
                           PtySession::Duration(500))) {
      break;
    }
  }
  ASSERT_TRUE(session.wait_for_exit()) << session.report();
}

// Starts the driver and waits for its first prompt, cursor behind it.
void start(PtySession& session) {
  ASSERT_TRUE(session.wait_until([&] {
    return session.row(1) == kPrompt.substr(0, kPrompt.size() - 1) && cursor_at(session, 1, 45);
  })) << session.report();
}

TEST(ConsoleTerminal, ALongEntryRunsOnIntoTheNextRow) {
  PtySession session({driver()});
  ASSERT_NO_FATAL_FAILURE(start(session));
  const std::string entry = "c:\\a\\very\\long\\path\\to\\the\\listing.txt";  // 38
  session.send(entry);
  ASSERT_TRUE(session.wait_until([&] { return cursor_at(session, 2, 3); })) << session.report();
  EXPECT_EQ(session.row(1), std::string(kPrompt) + entry.substr(0, 35));
  EXPECT_EQ(session.row(2), entry.substr(35));
  session.send("\r");
  ASSERT_TRUE(session.wait_for_text(kSecond.substr(0, kSecond.size() - 1))) << session.report();
  EXPECT_EQ(session.row(3), "[" + entry + "]");
  EXPECT_EQ(session.row(4), kSecond.substr(0, kSecond.size() - 1));
  session.send("out.kdr\r");
  ASSERT_TRUE(session.wait_for_exit()) << session.report();
  EXPECT_EQ(session.exit_code(), 0);
  EXPECT_EQ(session.row(5), "[out.kdr]");
  EXPECT_TRUE(testing::same_mode(session.slave_mode(), session.mode_before())) << session.report();
}

TEST(ConsoleTerminal, EditingInTheMiddleOfAWrappedEntryRedrawsIt) {
  PtySession session({driver()});
  ASSERT_NO_FATAL_FAILURE(start(session));
  const std::string entry(30, 'a');
  session.send(entry + std::string(20, 'b'));  // runs 15 characters into row 2
  ASSERT_TRUE(session.wait_until([&] { return cursor_at(session, 2, 15); })) << session.report();
  // Home, 28 times Right, Ins and "XYZ": the rest moves on by three.
  session.send("\x1b[H");
  for (int i = 0; i < 28; ++i) session.send("\x1b[C");
  session.send("\x1b[2~XYZ");
  ASSERT_TRUE(session.wait_until([&] { return cursor_at(session, 1, 45 + 31); }))
      << session.report();
  const std::string edited = std::string(28, 'a') + "XYZ" + "aa" + std::string(20, 'b');
  EXPECT_EQ(session.row(1), std::string(kPrompt) + edited.substr(0, 35));
  EXPECT_EQ(session.row(2), edited.substr(35));
  // Ctrl-Left back over the word, Ctrl-End: the rows below are cleared.
  session.send("\x1b[1;5D\x1b[1;5D\x1b[5D");
  ASSERT_TRUE(session.wait_until([&] { return cursor_at(session, 1, 45); })) << session.report();
  session.send("\x1b[C\x1b[C\x1b[C\x1b[1;5F");
  ASSERT_TRUE(session.wait_until([&] { return session.row(2).empty(); })) << session.report();
  EXPECT_EQ(session.row(1), std::string(kPrompt) + "aaa");
  EXPECT_TRUE(cursor_at(session, 1, 48));
  // Back over the row end: the cursor goes up and back.
  session.send(std::string(40, 'c'));
  ASSERT_TRUE(session.wait_until([&] { return cursor_at(session, 2, 8); })) << session.report();
  for (int i = 0; i < 10; ++i) session.send("\x1b[D");
  ASSERT_TRUE(session.wait_until([&] { return cursor_at(session, 1, 78); })) << session.report();
  session.send("\x7f\x1b[3~");  // Backspace, Del
  ASSERT_TRUE(session.wait_until([&] { return session.row(2) == std::string(6, 'c'); }))
      << session.report();
  EXPECT_TRUE(cursor_at(session, 1, 77));
  session.send("\r");
  ASSERT_TRUE(session.wait_for_text(kSecond.substr(0, kSecond.size() - 1))) << session.report();
  EXPECT_EQ(session.row(3), "[aaa" + std::string(38, 'c') + "]");
}

struct KeyCase {
  const char* typed;
  const char* value;
};

TEST(ConsoleTerminal, EachKeyAsTheTerminalSendsIt) {
  const KeyCase cases[] = {
      {"abc\x1b[D\x1b[DX", "aXc"},                    // Left, overwrite
      {"abc\x1bOD\x1bODX", "aXc"},                    // Left in the application form
      {"abc\x1d\x1d\x12X", "aXbc"},                   // Ctrl-], Ctrl-R
      {"abc\x1b[H\x1b[2~X", "Xabc"},                  // Home, Ins
      {"abc\x1bOH\x1b[F!", "abc!"},                   // Home, End
      {"abc\x1b[1~\x1b[4~!", "abc!"},                 // Home, End in the VT220 form
      {"abc\x1b[H\x1b[3~", "bc"},                     // Del
      {"abc\x7f\x08", "a"},                           // Backspace as 127 and as 8
      {"ab\x1b[C\x1b[C.", "ab  ."},                   // Right at the end enters blanks
      {"one two\x1b[1;5D\x1b[1;5F", "one"},           // Ctrl-Left, Ctrl-End
      {"one two\x02\x02\x06X", "one Xwo"},            // Ctrl-B, Ctrl-F
      {"one two\x0b\x1b[1;5CX", "one Xwo"},           // Ctrl-K, Ctrl-Right
      {"abc\x15x", "x"},                              // Ctrl-U
      {"ab\tc", "ab      c"},                         // Tab
      {"a\x1b[A\x1b[B\x1bx\x01\x0c\x1b[15~b", "ab"},  // beeps, a function key
      {"  \"a, b\"  ", "a, b"},
  };
  for (const KeyCase& c : cases) {
    PtySession session({driver()});
    ASSERT_NO_FATAL_FAILURE(start(session));
    session.send(std::string(c.typed) + "\r");
    ASSERT_TRUE(session.wait_for_text(kSecond.substr(0, kSecond.size() - 1)))
        << testing::escaped(c.typed) << session.report();
    EXPECT_TRUE(session.screen_has("[" + std::string(c.value) + "]"))
        << testing::escaped(c.typed) << session.report();
  }
}

TEST(ConsoleTerminal, ALoneEscClearsTheEntry) {
  PtySession session({driver()});
  ASSERT_NO_FATAL_FAILURE(start(session));
  session.send("abc");
  ASSERT_TRUE(session.wait_until([&] { return cursor_at(session, 1, 48); })) << session.report();
  session.send("\x1b");
  ASSERT_TRUE(session.wait_until([&] { return cursor_at(session, 1, 45); })) << session.report();
  EXPECT_EQ(session.row(1), kPrompt.substr(0, kPrompt.size() - 1));
  session.send("x\r");
  ASSERT_TRUE(session.wait_for_text("[x]")) << session.report();
}

TEST(ConsoleTerminal, RefusedKeysBeep) {
  PtySession session({driver()});
  ASSERT_NO_FATAL_FAILURE(start(session));
  session.send("a\x1b[A\x01" + std::string(260, 'b'));
  // Up, Ctrl-A, and the six characters past 255.
  ASSERT_TRUE(session.wait_until([&] { return session.screen().bells() == 8; }))
      << session.report();
  EXPECT_EQ(session.row(4), std::string(255 - 35 - 2 * 80, 'b'));
  EXPECT_TRUE(cursor_at(session, 4, 60));
}

TEST(ConsoleTerminal, CtrlCShowsBreakAndWaitsForAKey) {
  PtySession session({driver()});
  ASSERT_NO_FATAL_FAILURE(start(session));
  session.send("abc\x1b[D\x1b[D");
  ASSERT_TRUE(session.wait_until([&] { return cursor_at(session, 1, 46); })) << session.report();
  session.send("\x03");
  ASSERT_TRUE(session.wait_for_text("Hit any key to return to system")) << session.report();
  EXPECT_EQ(session.row(1), std::string(kPrompt) + "abc*Break*");
  EXPECT_EQ(session.row(2), "Hit any key to return to system");
  ASSERT_NO_FATAL_FAILURE(press_a_key_to_end(session, "q"));
  EXPECT_EQ(session.exit_code(), 0);
  EXPECT_EQ(session.row(2), "Hit any key to return to system");  // the key is not shown
  EXPECT_TRUE(cursor_at(session, 3, 0)) << session.report();
  EXPECT_TRUE(testing::same_mode(session.slave_mode(), session.mode_before())) << session.report();
}

// Every signal whose default action ends the process, the faults among
// them, sent while an entry is read; SIGPIPE is ignored from the start.
constexpr int kEndingSignals[] = {
    SIGTERM, SIGHUP, SIGQUIT, SIGINT,  SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
    SIGPOLL, SIGPWR, SIGSYS,  SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGABRT,   SIGTRAP,
};

TEST(ConsoleTerminal, TheModeIsRawWhileRunningAndRestoredOnEveryWayOut) {
  // The signals that dump a core would leave one: none is wanted.
  rlimit no_core{0, 0};
  ASSERT_EQ(::setrlimit(RLIMIT_CORE, &no_core), 0);
  for (int signal_number : kEndingSignals) {
    SCOPED_TRACE(strsignal(signal_number));
    PtySession session({driver()});
    ASSERT_NO_FATAL_FAILURE(start(session));
    const termios raw = session.slave_mode();
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG), 0u);
    EXPECT_NE(raw.c_oflag & OPOST, 0u);
    ::kill(session.pid(), signal_number);
    ASSERT_TRUE(session.wait_for_exit()) << session.report();
    EXPECT_EQ(session.exit_signal(), signal_number);
    EXPECT_TRUE(testing::same_mode(session.slave_mode(), session.mode_before()))
        << strsignal(signal_number);
  }
  PtySession session({driver(), "throw"});
  ASSERT_NO_FATAL_FAILURE(start(session));
  session.send("x\r");
  ASSERT_TRUE(session.wait_for_exit()) << session.report();
  EXPECT_EQ(session.exit_signal(), SIGABRT);
  EXPECT_TRUE(testing::same_mode(session.slave_mode(), session.mode_before()));
  // Output into a pipe that nobody reads any more ends nothing: the run
  // goes on with its output lost, and says so on standard error at the end.
  PtyOptions reader_gone;
  reader_gone.stdout_reader_gone = true;
  PtySession piped({driver()}, reader_gone);
  ASSERT_TRUE(piped.wait_until([&] {
    return piped.exited() || (piped.slave_mode().c_lflag & ECHO) == 0;
  })) << piped.report();
  piped.send("x\ry\r");
  ASSERT_TRUE(piped.wait_for_exit()) << piped.report();
  EXPECT_EQ(piped.exit_code(), 0) << piped.report();
  EXPECT_EQ(piped.row(5), "kedra: console output was lost: standard output: Broken pipe")
      << piped.report();
  EXPECT_TRUE(testing::same_mode(piped.slave_mode(), piped.mode_before()));
}

TEST(ConsoleTerminal, SignalsIgnoredByTheCallerStayIgnored) {
  // As under nohup, or a caller that ignores SIGPIPE: the run goes on.
  PtyOptions options;
  options.stdout_reader_gone = true;
  options.ignored_signals = {SIGPIPE, SIGHUP};
  PtySession session({driver()}, options);
  ASSERT_TRUE(session.wait_until([&] {
    return session.exited() || (session.slave_mode().c_lflag & ECHO) == 0;
  })) << session.report();
  ASSERT_FALSE(session.exited()) << "signal " << session.exit_signal();
  ::kill(session.pid(), SIGHUP);
  session.send("x\r");
  ASSERT_TRUE(session.wait_until([&] {
    return session.row(2) == "[x]" && cursor_at(session, 3, 43);
  })) << session.report();
  session.send("y\r");
  ASSERT_TRUE(session.wait_for_exit()) << session.report();
  EXPECT_EQ(session.exit_code(), 0);
  EXPECT_TRUE(testing::same_mode(session.slave_mode(), session.mode_before()));
}

TEST(ConsoleTerminal, AFailureInTheNotFoundActionIsReported) {
  PtySession session({driver(), "untrapped"});
  ASSERT_NO_FATAL_FAILURE(start(session));
  session.send("x\r");
  ASSERT_TRUE(session.wait_for_text("Hit any key to return to system")) << session.report();
  EXPECT_EQ(session.row(2), "[x]");
  EXPECT_EQ(session.row(3), "");
  EXPECT_EQ(session.row(4), "Device I/O error in the not-found action");
  EXPECT_EQ(session.row(5), "");
  ASSERT_NO_FATAL_FAILURE(press_a_key_to_end(session, "\x1b[A"));
  EXPECT_EQ(session.exit_code(), 1);
  EXPECT_TRUE(testing::same_mode(session.slave_mode(), session.mode_before()));
}

// The controlling terminal shows the whole dialogue as it happens, the
// entry edited and the beeps; the redirected output gets the bytes that the
// rules give, each entry once.
TEST(ConsoleTerminal, RedirectedOutputGetsTheEntryOnceTheTerminalShowsItEdited) {
  const testing::TempDir dir;  // of this run alone: other runs may go on beside it
  const std::string out = dir.path() + "/console_output.txt";
  PtyOptions options;
  options.stdout_path = out;
  PtySession session({driver()}, options);
  ASSERT_NO_FATAL_FAILURE(start(session));
  EXPECT_EQ(session.row(0), "console driver");
  session.send("abd\x1b[Dc\x01");
  ASSERT_TRUE(session.wait_until([&] {
    return session.row(1) == std::string(kPrompt) + "abc" && cursor_at(session, 1, 48) &&
           session.screen().bells() == 1;
  })) << session.report();
  session.send("\r");
  ASSERT_TRUE(session.wait_until([&] { return cursor_at(session, 3, 43); })) << session.report();
  EXPECT_EQ(session.row(2), "[abc]");
  EXPECT_EQ(session.row(3), kSecond.substr(0, kSecond.size() - 1));
  session.send("\x03");
  ASSERT_TRUE(session.wait_for_exit()) << session.report();
  EXPECT_EQ(session.row(3), std::string(kSecond) + "*Break*");
  EXPECT_TRUE(cursor_at(session, 4, 0)) << session.report();
  EXPECT_EQ(session.exit_code(), 0);
  std::ifstream file(out, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  EXPECT_EQ(testing::escaped(bytes.str()),
            testing::escaped("console driver\r\n" + std::string(kPrompt) + "\aabc\r\n[abc]\r\n" +
                             std::string(kSecond) + "*Break*"));
  EXPECT_TRUE(testing::same_mode(session.slave_mode(), session.mode_before()));
}

TEST(ConsoleTerminal, RedirectedInputIsOneByteOneKey) {
  const testing::TempDir dir;
  const std::string in = dir.path() + "/console_input.txt";
  std::ofstream(in, std::ios::binary) << "ab\x1b"
                                         "cd\x08"
                                         "e\r\nlast";
  PtyOptions options;
  options.stdin_path = in;
  PtySession session({driver()}, options);
  ASSERT_TRUE(session.wait_for_exit()) << session.report();
  EXPECT_EQ(session.exit_code(), 0);
  EXPECT_EQ(session.row(1), std::string(kPrompt) + "ce");
  EXPECT_EQ(session.row(2), "[ce]");
  // The input ends inside the second entry: it fails, the target is kept.
  EXPECT_EQ(session.row(3), std::string(kSecond) + "last[unset]");
  EXPECT_TRUE(testing::same_mode(session.slave_mode(), session.mode_before()));
}

}  // namespace
}  // namespace kedra
