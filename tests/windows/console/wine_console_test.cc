// KEDRA2.EXE at a Windows console: the program of the Windows build runs
// under Wine on a pseudo-terminal of 80x25, which Wine's console shows and
// turns into console key events, as a Windows console does with the keys
// typed. The screen rows and the files are checked, as for the Linux
// program at a terminal.
//
// Built by the Linux build (it drives a pseudo-terminal); run by the Windows
// build's tests, which name the programs in KEDRA_WINDOWS_BIN_DIR and Wine
// in KEDRA_WINE_RUN. Without them every test is skipped.
//
// Wine differs from a Windows console in what it draws, not in what the
// program sees: it redraws the screen with escape sequences of its own, so
// only rows, the cursor and the files are compared, never the bytes.
#include <gtest/gtest.h>
#include <termios.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "apps/kedra2/contact_block.h"
#include "support/temp_dir.h"
#include "tests/support/pty_session.h"
#include "tests/support/xterm_keys.h"

namespace kedra::testing {
namespace {

// Keys are typed as an xterm sends them; Wine's console makes key events of
// them.
class WineConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bin = std::getenv("KEDRA_WINDOWS_BIN_DIR");
    const char* wine = std::getenv("KEDRA_WINE_RUN");
    if (bin == nullptr || wine == nullptr) GTEST_SKIP() << "no Windows build named";
    program_ = {wine, std::string(bin) + "/kedra2.exe"};
    dir_.write("list.txt", kListing);
    dir_.make_dir("sub");
  }
  PtyOptions options() const { return {{}, dir_.path(), "", ""}; }

  // Waits for the prompt on row 4 and for Wine's console to take the keys.
  // It puts the terminal into raw mode only when the program first waits
  // for a key; keys typed before would be the terminal's own (echoed, and
  // Ctrl-C a signal), where a Windows console keeps them for the program.
  bool at_listing_prompt(PtySession& session) {
    return shows(session, 4, kListingPrompt, 45) &&
           session.wait_until([&] { return (session.slave_mode().c_lflag & ICANON) == 0; });
  }

  // Waits until row `row` holds `text` with the cursor at `column`.
  bool shows(PtySession& session, int row, std::string_view text, int column) {
    return session.wait_until([&] {
      return session.row(row) == text && session.screen().cursor_row() == row &&
             session.screen().cursor_column() == column;
    });
  }

  std::vector<std::string> program_;
  TempDir dir_;
};

TEST_F(WineConsole, AWholeRunTypedWithEditingKeys) {
  PtySession session(program_, options());
  ASSERT_TRUE(at_listing_prompt(session)) << session.report();
  EXPECT_EQ(session.row(2), " KEDRA v2.1 - station names for the LAN analyser");

  // "lst.tx", back to the "s", insert the "i", to the end, add the "t".
  session.send("lst.tx" + kLeft + kLeft + kLeft + kLeft + kLeft + kIns + "i" + kEnd + "t");
  ASSERT_TRUE(shows(session, 4, kListingPrompt + " list.txt", 53)) << session.report();
  session.send("\r");

  ASSERT_TRUE(shows(session, 6, kDestinationPrompt, 43)) << session.report();
  // "out.kdr.old": the word "old" and its point go by Ctrl-Left, Left and
  // Ctrl-End; "sub\" goes in front in insert mode, an "x" behind it by Del.
  session.send("out.kdr.old" + kCtrlLeft + kLeft + kCtrlEnd + kHome + kIns + "sub\\x" + kLeft +
               kDel);
  ASSERT_TRUE(shows(session, 6, kDestinationPrompt + " sub\\out.kdr", 47)) << session.report();
  session.send("\r");

  ASSERT_TRUE(session.wait_for_exit()) << session.report();
  EXPECT_EQ(session.exit_code(), 0) << session.report();
  EXPECT_EQ(session.row(9), "SUB\\OUT.KDR file created.") << session.report();
  // The contact block this build was configured with.
  for (std::size_t line = 0; line < kContactBlock.size(); ++line) {
    EXPECT_EQ(session.row(13 + static_cast<int>(line)), kContactBlock[line]) << line;
  }
  EXPECT_EQ(dir_.read("sub/OUT.KDR").substr(0, 10), "$NETWORK\r\n");
}

TEST_F(WineConsole, AnEntryRunsOnOverTheNextLineAndBackAgain) {
  PtySession session(program_, options());
  ASSERT_TRUE(at_listing_prompt(session)) << session.report();
  // 35 characters fill the line to column 80; the 36th begins the next.
  const std::string long_name(36, 'a');
  session.send(long_name);
  ASSERT_TRUE(shows(session, 5, "a", 1)) << session.report();
  EXPECT_EQ(session.row(4), kListingPrompt + " " + std::string(35, 'a'));
  // Home goes back over the line end, Del takes the first character: the
  // rest moves up and the last line is cleared.
  session.send(kHome + kDel);
  ASSERT_TRUE(session.wait_until([&] { return session.row(5).empty(); })) << session.report();
  EXPECT_TRUE(shows(session, 4, kListingPrompt + " " + std::string(35, 'a'), 45))
      << session.report();
}

// Windows gives Ctrl-C as a key event when processed input is off. Wine's
// console leaves the terminal's own signal keys on, so the terminal makes
// SIGINT of it, which Wine passes on as the console's Ctrl-C signal. The
// program takes either as the break of the entry.
TEST_F(WineConsole, CtrlCAtThePromptBreaksAfterAKey) {
  PtySession session(program_, options());
  ASSERT_TRUE(at_listing_prompt(session)) << session.report();
  session.send("lis" + kHome);
  ASSERT_TRUE(shows(session, 4, kListingPrompt + " lis", 45)) << session.report();
  session.send("\x03");
  ASSERT_TRUE(session.wait_for_text("Hit any key to return to system")) << session.report();
  EXPECT_EQ(session.row(4), kListingPrompt + " lis*Break*");
  EXPECT_FALSE(session.exited());

  // Keys typed during the pause are discarded; send one until the program
  // takes it, without showing it.
  ASSERT_TRUE(session.press_until_exit("#")) << session.report();
  EXPECT_EQ(session.exit_code(), 0);
  EXPECT_FALSE(session.screen_has("#")) << session.report();
  EXPECT_TRUE(std::filesystem::exists(dir_ / "list.txt"));
}

// With the console output redirected, the file gets the dialogue's bytes
// and the console (CONOUT$) shows the entry while it is typed.
TEST_F(WineConsole, RedirectedOutputGetsTheBytesAndTheConsoleTheEntry) {
  const std::string output = dir_ / "dialogue.txt";
  PtySession session(program_, {{}, dir_.path(), "", output});
  ASSERT_TRUE(session.wait_until([&] { return (session.slave_mode().c_lflag & ICANON) == 0; }))
      << session.report();
  session.send("list.txt");
  ASSERT_TRUE(session.wait_for_text("list.txt")) << session.report();
  session.send("\rout.kdr\r");
  ASSERT_TRUE(session.wait_for_exit()) << session.report();
  EXPECT_EQ(session.exit_code(), 0);
  const std::string bytes = dir_.read("dialogue.txt");
  EXPECT_EQ(bytes.substr(0, 5), "\r\n \r\n") << bytes;
  EXPECT_NE(bytes.find("Please enter DRIVE:PATH\\NAME for input file: list.txt\r\n \r\n"
                       "Now enter the destination DRIVE:PATH\\NAME: out.kdr\r\n \r\n"
                       "\r\nOUT.KDR file created. \r\n"),
            std::string::npos)
      << bytes;
  EXPECT_EQ(bytes.find('\x1b'), std::string::npos) << bytes;
  EXPECT_EQ(dir_.read("OUT.KDR").substr(0, 10), "$NETWORK\r\n");
}

// A line of exactly 80 characters fills its screen line: the line end
// after it adds no empty line, although the console moves its cursor on by
// itself after the last column (the program turns that off on a console 80
// columns wide). The typed entry that runs over shows it, and the closing
// line. (Under Wine a line end that comes in the same write as the 80th
// character adds no empty line even with the wrap on; one of a later
// write, as after a typed key, does, as on Windows.)
TEST_F(WineConsole, ALineOfEightyCharactersAddsNoEmptyLine) {
  std::string folder;
  for (char c = 'a'; c < 'h'; ++c) folder += std::string(8, c) + "/";
  dir_.make_dir(folder);
  std::string destination = folder + std::string(65 - folder.size(), 'z');
  for (char& c : destination) c = c == '/' ? '\\' : c;
  std::string shown = destination;
  for (char& c : shown) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;

  PtySession session(program_, options());
  ASSERT_TRUE(at_listing_prompt(session)) << session.report();
  session.send("list.txt\r");
  ASSERT_TRUE(shows(session, 6, kDestinationPrompt, 43)) << session.report();
  session.send(destination);
  ASSERT_TRUE(session.wait_for_text(destination.substr(37))) << session.report();
  EXPECT_EQ(session.row(6), kDestinationPrompt + " " + destination.substr(0, 37));
  EXPECT_EQ(session.row(7), destination.substr(37)) << session.report();
  session.send("\r");
  ASSERT_TRUE(session.wait_for_exit()) << session.report();
  EXPECT_EQ(session.exit_code(), 0);
  int closing = -1;
  for (int row = 0; row < session.screen().rows(); ++row) {
    if (session.row(row) == shown + " file created.") closing = row;
  }
  ASSERT_GE(closing, 0) << session.report();
  EXPECT_EQ(session.row(closing + 1), "") << session.report();
  EXPECT_EQ(session.row(closing + 4), kContactBlock[0]) << session.report();
}

// On Windows, Ctrl-\\ is a key of the entry (Right; key_event_test.cc).
// Wine's console leaves the terminal's signal keys on, so the terminal makes
// SIGQUIT of byte 1Ch, and Wine ends the process on it at once with status 0:
// no console control event, no exception, nothing that the program could
// take and turn into a failed run. This test records that limit of Wine; a
// Wine that passed the key on would fail it, and the key's row would then
// show the cursor moved.
TEST_F(WineConsole, CtrlBackslashIsEndedByWineNotSeenByTheProgram) {
  PtySession session(program_, options());
  ASSERT_TRUE(at_listing_prompt(session)) << session.report();
  session.send("lis" + kHome);
  ASSERT_TRUE(shows(session, 4, kListingPrompt + " lis", 45)) << session.report();
  session.send("\x1c");
  ASSERT_TRUE(session.wait_for_exit()) << session.report();
  EXPECT_EQ(session.exit_signal(), 0) << session.report();
  EXPECT_EQ(session.exit_code(), 0) << session.report();
  EXPECT_FALSE(session.screen_has("file created")) << session.report();
  EXPECT_FALSE(session.screen_has("not created")) << session.report();
}

// KEDRAF.EXE writes its texts to the console and reads no key.
TEST_F(WineConsole, KedrafConvertsAtTheConsole) {
  dir_.write("LIST", kListing);
  const std::string kedraf = program_[1].substr(0, program_[1].size() - 10) + "kedraf.exe";
  PtySession session({program_[0], kedraf}, {{"TEMPFILE=LIST.TXT"}, dir_.path(), "", ""});
  ASSERT_TRUE(session.wait_for_exit()) << session.report();
  EXPECT_EQ(session.exit_code(), 0);
  EXPECT_EQ(session.row(2), " KEDRA v2.1 - station names for the LAN analyser");
  EXPECT_EQ(session.row(5), "TEMPFILE.KDR file created.") << session.report();
  EXPECT_EQ(dir_.read("TEMPFILE.KDR").substr(0, 10), "$NETWORK\r\n");
}

}  // namespace
}  // namespace kedra::testing
