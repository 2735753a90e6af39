// KEDRAF at a terminal: it reads no key, so it leaves the terminal's mode as
// it found it, waits for no key at the end and lets Ctrl-C pass unheeded.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "apps/common/front_end.h"
#include "host/posix/terminal.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "tests/support/pty_session.h"

namespace kedra::testing {
namespace {

constexpr char kListing[] = "Title\r\n1      FRONTDESK   [    1A2B]  [    1B2C3D4E]\r\n";

TEST(KedrafTerminal, ConvertsWithoutTouchingTheTerminalOrWaitingForAKey) {
  TempDir dir;
  dir.write("LIST", kListing);
  PtySession session({built_program("kedraf")},
                     {.environment = {"TEMPFILE=LIST.TXT"}, .working_directory = dir.path()});
  ASSERT_TRUE(session.wait_for_exit()) << session.report();
  EXPECT_EQ(session.exit_code(), 0);
  const std::string expected[] = {
      "", "", std::string(kAuthorshipText), "", "", "TEMPFILE.KDR file created.", "", "", "", ""};
  for (int row = 0; row < static_cast<int>(std::size(expected)); ++row)
    EXPECT_EQ(session.row(row), expected[row]) << "row " << row << session.report();
  EXPECT_EQ(session.screen().cursor_row(), 9);
  EXPECT_EQ(session.screen().cursor_column(), 0);
  EXPECT_EQ(dir.read("TEMPFILE.KDR").substr(0, 10), "$NETWORK\r\n");
  EXPECT_TRUE(same_mode(session.slave_mode(), session.mode_before()));
}

TEST(KedrafTerminal, RefusesWithoutTouchingTheTerminalOrWaitingForAKey) {
  TempDir dir;
  PtySession session({built_program("kedraf")}, {.working_directory = dir.path()});
  ASSERT_TRUE(session.wait_for_exit()) << session.report();
  EXPECT_EQ(session.exit_code(), 1);
  EXPECT_EQ(session.row(4), "Sorry, that name is not valid") << session.report();
  EXPECT_FALSE(session.screen_has("Hit any key")) << session.report();
  EXPECT_TRUE(same_mode(session.slave_mode(), session.mode_before()));
}

// As in `kedraf | head -1`: console output into a pipe whose reader has
// gone is lost, and nothing else: the names file is made, the exit status
// is the run's, and standard error (here the terminal) says so once, at the
// end.
TEST(KedrafTerminal, OutputIntoAPipeWhoseReaderHasGoneStopsNothing) {
  TempDir dir;
  dir.write("LIST", kListing);
  PtySession session({built_program("kedraf")}, {.environment = {"TEMPFILE=LIST.TXT"},
                                                 .working_directory = dir.path(),
                                                 .stdout_reader_gone = true});
  ASSERT_TRUE(session.wait_for_exit()) << session.report();
  EXPECT_EQ(session.exit_signal(), 0) << session.report();
  EXPECT_EQ(session.exit_code(), 0) << session.report();
  EXPECT_EQ(dir.read("TEMPFILE.KDR").substr(0, 10), "$NETWORK\r\n");
  EXPECT_EQ(session.row(0), "kedraf: console output was lost: standard output: Broken pipe")
      << session.report();
  EXPECT_EQ(session.row(1), "") << session.report();
  EXPECT_TRUE(same_mode(session.slave_mode(), session.mode_before()));
}

TEST(KedrafTerminalDeathTest, TheOutputOnlyConsoleIgnoresSigint) {
  EXPECT_EXIT(
      {
        host::TerminalIo terminal(host::TerminalIo::Use::OutputOnly);
        std::raise(SIGINT);
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace kedra::testing
