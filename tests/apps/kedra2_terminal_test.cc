// KEDRA2 at a terminal: a pseudo-terminal of 80x25 and an emulated screen,
// keys typed as a terminal sends them, screen rows and the terminal's mode
// checked.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "apps/kedra2/contact_block.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "tests/support/pty_session.h"

namespace kedra::testing {
namespace {

constexpr std::string_view kListingPrompt = "Please enter DRIVE:PATH\\NAME for input file:";
constexpr std::string_view kDestinationPrompt = "Now enter the destination DRIVE:PATH\\NAME:";

// Keys as an xterm sends them.
constexpr std::string_view kLeft = "\x1b[D";
constexpr std::string_view kHome = "\x1b[H";
constexpr std::string_view kEnd = "\x1b[F";
constexpr std::string_view kIns = "\x1b[2~";
constexpr std::string_view kBackspace = "\x7f";
constexpr std::string_view kEsc = "\x1b";

constexpr std::string_view kListing = "Title\r\n1      FRONTDESK   [    1A2B]  [    1B2C3D4E]\r\n";

std::string operator+(std::string_view a, std::string_view b) {
  return std::string(a) + std::string(b);
}

bool cursor_at(const PtySession& session, int row, int column) {
  return session.screen().cursor_row() == row && session.screen().cursor_column() == column;
}

// Waits until row `row` holds `text` (trailing blanks aside) with the
// cursor at `column` of it.
bool shows(PtySession& session, int row, std::string_view text, int column) {
  return session.wait_until(
      [&] { return session.row(row) == text && cursor_at(session, row, column); });
}

class Kedra2Terminal : public ::testing::Test {
 protected:
  Kedra2Terminal() {
    dir_.write("list.txt", kListing);
    dir_.make_dir("sub");
  }
  PtyOptions options() const { return {{}, dir_.path(), "", ""}; }

  TempDir dir_;
};

TEST_F(Kedra2Terminal, AWholeRunTypedWithEditingKeys) {
  PtySession session({built_program("kedra2")}, options());
  ASSERT_TRUE(shows(session, 4, kListingPrompt, 45)) << session.report();
  EXPECT_EQ(session.row(2), " KEDRA v2.1 - station names for the LAN analyser");

  // Esc clears what was typed; wait for it before the next key, so that the
  // lone ESC is not taken as the start of a sequence.
  session.send("garbage");
  ASSERT_TRUE(shows(session, 4, kListingPrompt + " garbage", 52)) << session.report();
  session.send(kEsc);
  ASSERT_TRUE(shows(session, 4, kListingPrompt, 45)) << session.report();
  // "lst.tx", back to the "s", insert the "i", to the end, add the "t".
  session.send("lst.tx" + kLeft + kLeft + kLeft + kLeft + kLeft + kIns + "i" + kEnd + "t");
  ASSERT_TRUE(shows(session, 4, kListingPrompt + " list.txt", 53)) << session.report();
  session.send("\r");

  ASSERT_TRUE(shows(session, 6, kDestinationPrompt, 43)) << session.report();
  EXPECT_EQ(session.row(5), "");
  // "out.kdrr" less its last letter, then "sub\" put in front in insert mode.
  session.send("out.kdrr" + kBackspace + kHome + kIns + "sub\\");
  ASSERT_TRUE(shows(session, 6, kDestinationPrompt + " sub\\out.kdr", 47)) << session.report();
  session.send("\r");

  ASSERT_TRUE(session.wait_for_exit()) << session.report();
  EXPECT_EQ(session.exit_code(), 0) << session.report();
  std::vector<std::string> expected = {
      "",
      "",
      " KEDRA v2.1 - station names for the LAN analyser",
      "",
      "Please enter DRIVE:PATH\\NAME for input file: list.txt",
      "",
      "Now enter the destination DRIVE:PATH\\NAME: sub\\out.kdr",
      "",
      "",
      "SUB\\OUT.KDR file created.",
      "",
      "",
      "",
  };
  // The contact block this build was configured with, a row for each line
  // (the screen shows no trailing blanks).
  for (std::string_view line : kContactBlock)
    expected.emplace_back(line.substr(0, line.find_last_not_of(' ') + 1));
  expected.insert(expected.end(), {"", ""});
  for (int row = 0; row < static_cast<int>(expected.size()); ++row)
    EXPECT_EQ(session.row(row), expected[row]) << "row " << row << session.report();
  EXPECT_TRUE(cursor_at(session, 21, 0)) << session.report();
  EXPECT_EQ(dir_.read("sub/OUT.KDR").substr(0, 10), "$NETWORK\r\n");
  EXPECT_TRUE(same_mode(session.slave_mode(), session.mode_before()));
}

TEST_F(Kedra2Terminal, CtrlCAtTheDestinationPromptBreaksAfterAKey) {
  PtySession session({built_program("kedra2")}, options());
  ASSERT_TRUE(shows(session, 4, kListingPrompt, 45)) << session.report();
  session.send("list.txt\r");
  ASSERT_TRUE(shows(session, 6, kDestinationPrompt, 43)) << session.report();
  // The cursor goes behind the entry before "*Break*".
  session.send("out.kdr" + kHome + "\x03");
  ASSERT_TRUE(session.wait_for_text("Hit any key to return to system")) << session.report();
  EXPECT_EQ(session.row(6), kDestinationPrompt + " out.kdr*Break*");
  EXPECT_EQ(session.row(7), "Hit any key to return to system");
  EXPECT_FALSE(session.exited());

  // Keys typed during the pause are discarded; send one until the program
  // takes it, without showing it.
  bool ended = false;
  for (int attempt = 0; attempt < 50 && !ended; ++attempt) {
    session.send("#");
    ended = session.wait_for_exit(PtySession::Duration(200));
  }
  ASSERT_TRUE(ended) << session.report();
  EXPECT_EQ(session.exit_code(), 0);
  EXPECT_FALSE(session.screen_has("#")) << session.report();
  EXPECT_EQ(session.row(8), "");
  EXPECT_TRUE(cursor_at(session, 8, 0)) << session.report();
  EXPECT_FALSE(std::filesystem::exists(dir_ / "OUT.KDR"));
  EXPECT_TRUE(same_mode(session.slave_mode(), session.mode_before()));
}

// The terminal gets its own mode back however the run ends: a refused
// names file, and a signal at a prompt.
TEST_F(Kedra2Terminal, TheTerminalModeComesBackAfterAFailedRun) {
  PtySession session({built_program("kedra2")}, options());
  ASSERT_TRUE(shows(session, 4, kListingPrompt, 45)) << session.report();
  session.send("list.txt\rnodir\\out.kdr\r");
  ASSERT_TRUE(session.wait_for_exit()) << session.report();
  EXPECT_EQ(session.exit_code(), 1);
  EXPECT_EQ(session.row(9), "NODIR\\OUT.KDR file not created: Path not found");
  EXPECT_TRUE(same_mode(session.slave_mode(), session.mode_before()));
}

TEST_F(Kedra2Terminal, TheTerminalModeComesBackAfterSigterm) {
  PtySession session({built_program("kedra2")}, options());
  ASSERT_TRUE(shows(session, 4, kListingPrompt, 45)) << session.report();
  EXPECT_FALSE(same_mode(session.slave_mode(), session.mode_before()));
  ::kill(session.pid(), SIGTERM);
  ASSERT_TRUE(session.wait_for_exit()) << session.report();
  EXPECT_EQ(session.exit_signal(), SIGTERM);
  EXPECT_TRUE(same_mode(session.slave_mode(), session.mode_before()));
}

}  // namespace
}  // namespace kedra::testing
