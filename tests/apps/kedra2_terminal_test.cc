// KEDRA2 at a terminal: a pseudo-terminal of 80x25 and an emulated screen,
// keys typed as a terminal sends them, screen rows and the terminal's mode
// checked.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "apps/kedra2/contact_block.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "tests/support/pty_session.h"
#include "tests/support/xterm_keys.h"

namespace kedra::testing {
namespace {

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
  PtyOptions options() const {
    PtyOptions options;
    options.working_directory = dir_.path();
    return options;
  }
  // Ends the run from the listing prompt: the entry cleared, the listing and
  // a destination given; the names file is written and the terminal's mode
  // is back as it was.
  void finish_run(PtySession& session) {
    session.send("\x15list.txt\rout.kdr\r");
    ASSERT_TRUE(session.wait_for_exit()) << session.report();
    EXPECT_EQ(session.exit_code(), 0) << session.report();
    EXPECT_TRUE(std::filesystem::exists(dir_ / "OUT.KDR")) << session.report();
    EXPECT_TRUE(same_mode(session.slave_mode(), session.mode_before())) << session.report();
  }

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
  // The line ends reach the terminal as the program writes them.
  EXPECT_EQ(session.received().find("\r\r\n"), std::string::npos) << session.report();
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
  ASSERT_TRUE(session.press_until_exit("#")) << session.report();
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

bool raw(const termios& mode) {
  return (mode.c_lflag & (ECHO | ICANON | ISIG)) == 0 && (mode.c_oflag & OPOST) != 0 &&
         (mode.c_oflag & ONLCR) == 0;
}

// Standard output redirected: the terminal shows the dialogue as it
// happens, prompts, texts, the entry edited and the beeps, while the output
// gets exactly what a run with both sides redirected writes, beeps
// included.
TEST_F(Kedra2Terminal, WithOnlyTheOutputRedirectedTheTerminalShowsTheDialogue) {
  PtyOptions redirected = options();
  redirected.stdout_path = dir_ / "dialogue.txt";
  PtySession session({built_program("kedra2")}, redirected);
  ASSERT_TRUE(shows(session, 4, kListingPrompt, 45)) << session.report();
  EXPECT_EQ(session.row(2), " KEDRA v2.1 - station names for the LAN analyser");
  session.send("lisy\x01" + kBackspace + "t.txt");
  ASSERT_TRUE(session.wait_until([&] {
    return session.row(4) == kListingPrompt + " list.txt" && cursor_at(session, 4, 53) &&
           session.screen().bells() == 1;
  })) << session.report();
  session.send("\r");
  ASSERT_TRUE(shows(session, 6, kDestinationPrompt, 43)) << session.report();
  session.send("out.kdr\r");
  ASSERT_TRUE(session.wait_for_exit()) << session.report();
  EXPECT_EQ(session.exit_code(), 0);
  EXPECT_EQ(session.row(9), "OUT.KDR file created.") << session.report();
  EXPECT_TRUE(same_mode(session.slave_mode(), session.mode_before()));

  ProgramInput input;
  input.standard_input = "lisy\x01\x08t.txt\rout.kdr\r";
  input.working_directory = dir_.path();
  const ProgramRun both_redirected = run_program(built_program("kedra2"), input);
  EXPECT_EQ(escaped(dir_.read("dialogue.txt")), escaped(both_redirected.output));
}

// A standard descriptor closed at the start stands for /dev/null, so that
// no descriptor the program opens for itself takes its number. A closed
// input is keyboard input that has ended: the run ends at the first prompt
// with status 1, the terminal's mode untouched. Standard error, on the
// same terminal, says so from a line of its own.
TEST_F(Kedra2Terminal, AClosedInputIsKeyboardInputThatHasEnded) {
  PtyOptions closed = options();
  closed.closed_descriptors = {STDIN_FILENO};
  PtySession session({built_program("kedra2")}, closed);
  ASSERT_TRUE(session.wait_for_exit()) << session.report();
  EXPECT_EQ(session.exit_code(), 1) << session.report();
  EXPECT_EQ(session.row(2), " KEDRA v2.1 - station names for the LAN analyser");
  EXPECT_EQ(session.row(4), kListingPrompt) << session.report();
  EXPECT_EQ(session.row(5).substr(0, 40), "kedra2: the answers on standard input en")
      << session.report();
  EXPECT_TRUE(same_mode(session.slave_mode(), session.mode_before()));
}

// A closed output is redirected output: the terminal shows the dialogue
// once, each entry as it is edited and never twice.
TEST_F(Kedra2Terminal, AClosedOutputIsRedirectedOutput) {
  PtyOptions closed = options();
  closed.closed_descriptors = {STDOUT_FILENO};
  PtySession session({built_program("kedra2")}, closed);
  ASSERT_TRUE(shows(session, 4, kListingPrompt, 45)) << session.report();
  EXPECT_EQ(session.row(2), " KEDRA v2.1 - station names for the LAN analyser");
  EXPECT_EQ(session.row(5), "") << session.report();
  session.send("list.txt");
  ASSERT_TRUE(shows(session, 4, kListingPrompt + " list.txt", 53)) << session.report();
  session.send("\r");
  ASSERT_TRUE(shows(session, 6, kDestinationPrompt, 43)) << session.report();
  session.send("out.kdr\r");
  ASSERT_TRUE(session.wait_for_exit()) << session.report();
  EXPECT_EQ(session.exit_code(), 0) << session.report();
  EXPECT_EQ(session.row(4), kListingPrompt + " list.txt") << session.report();
  EXPECT_EQ(session.row(6), kDestinationPrompt + " out.kdr") << session.report();
  EXPECT_EQ(session.row(9), "OUT.KDR file created.") << session.report();
  EXPECT_EQ(session.row(10), "") << session.report();
  EXPECT_TRUE(std::filesystem::exists(dir_ / "OUT.KDR"));
  EXPECT_TRUE(same_mode(session.slave_mode(), session.mode_before()));
}

// Without a controlling terminal (setsid) and with the output redirected,
// the dialogue is shown on the terminal that standard input is.
TEST_F(Kedra2Terminal, WithoutAControllingTerminalTheKeyboardsTerminalShowsTheDialogue) {
  PtyOptions detached = options();
  detached.no_controlling_terminal = true;
  detached.stdout_path = dir_ / "dialogue.txt";
  PtySession session({built_program("kedra2")}, detached);
  ASSERT_TRUE(shows(session, 4, kListingPrompt, 45)) << session.report();
  session.send("list.txt");
  ASSERT_TRUE(shows(session, 4, kListingPrompt + " list.txt", 53)) << session.report();
  session.send("\rout.kdr\r");
  ASSERT_TRUE(session.wait_for_exit()) << session.report();
  EXPECT_EQ(session.exit_code(), 0) << session.report();
  EXPECT_EQ(session.row(6), kDestinationPrompt + " out.kdr") << session.report();
  EXPECT_EQ(session.row(9), "OUT.KDR file created.") << session.report();
  EXPECT_NE(dir_.read("dialogue.txt").find("OUT.KDR file created."), std::string::npos);
  EXPECT_TRUE(same_mode(session.slave_mode(), session.mode_before()));
}

// Stopped at a prompt and continued, as under a shell's job control: Ctrl-Z
// first takes the cursor below the entry, and while the program is stopped
// the terminal has its own mode; after SIGCONT raw mode is back and the
// prompt and the entry are shown again below what the shell wrote, with the
// cursor where the editor has it, and the entry can be finished. SIGSTOP,
// which cannot be caught, leaves raw mode on meanwhile, and the continue
// redraws from the prompt's first row, here the row the shell's words left
// the cursor on.
TEST_F(Kedra2Terminal, StoppedAndContinuedTheEntryGoesOn) {
  PtyOptions job = options();
  job.job_control = true;
  PtySession session({built_program("kedra2")}, job);
  ASSERT_TRUE(shows(session, 4, kListingPrompt, 45)) << session.report();
  session.send("lst.txt" + kHome + kRight);
  ASSERT_TRUE(shows(session, 4, kListingPrompt + " lst.txt", 46)) << session.report();
  ASSERT_TRUE(raw(session.slave_mode()));

  int row = 4;
  for (int stop : {SIGTSTP, SIGSTOP}) {
    ::kill(session.pid(), stop);
    ASSERT_TRUE(session.wait_for_stopped(true)) << strsignal(stop) << session.report();
    if (stop == SIGTSTP) {
      EXPECT_TRUE(same_mode(session.slave_mode(), session.mode_before())) << session.report();
      EXPECT_TRUE(shows(session, row + 1, "", 0)) << session.report();
      EXPECT_EQ(session.row(row), kListingPrompt + " lst.txt");
      ++row;
    } else {
      EXPECT_TRUE(raw(session.slave_mode()));
    }
    session.write_to_terminal("\r\n[1]+  Stopped  kedra2\r\n$ fg\r\nkedra2\r\n");
    ::kill(session.pid(), SIGCONT);
    row += 4;
    ASSERT_TRUE(shows(session, row, kListingPrompt + " lst.txt", 46))
        << strsignal(stop) << session.report();
    EXPECT_EQ(session.row(row - 1), "kedra2");
    ASSERT_TRUE(session.wait_until([&] { return raw(session.slave_mode()); })) << session.report();
  }
  session.send(kIns + "i\r");
  ASSERT_TRUE(shows(session, row + 2, kDestinationPrompt, 43)) << session.report();
  EXPECT_EQ(session.row(row), kListingPrompt + " list.txt");
  session.send("out.kdr\r");
  ASSERT_TRUE(session.wait_for_exit()) << session.report();
  EXPECT_EQ(session.exit_code(), 0) << session.report();
  EXPECT_TRUE(std::filesystem::exists(dir_ / "OUT.KDR")) << session.report();
  EXPECT_TRUE(same_mode(session.slave_mode(), session.mode_before())) << session.report();
}

// With no shell to continue it (its process group is orphaned) SIGTSTP
// does not stop the program: the cursor went below the entry, raw mode is
// taken again at once, and the prompt and the entry are shown again there.
TEST_F(Kedra2Terminal, AStopThatNothingCouldUndoIsDropped) {
  PtySession session({built_program("kedra2")}, options());
  ASSERT_TRUE(shows(session, 4, kListingPrompt, 45)) << session.report();
  session.send("list");
  ASSERT_TRUE(shows(session, 4, kListingPrompt + " list", 49)) << session.report();
  ::kill(session.pid(), SIGTSTP);
  ASSERT_TRUE(session.wait_until([&] {
    return session.received().find("\x1b[J") != std::string::npos && raw(session.slave_mode()) &&
           session.row(5) == kListingPrompt + " list" && cursor_at(session, 5, 49);
  })) << session.report();
  EXPECT_EQ(session.row(4), kListingPrompt + " list");
  session.send(".txt\rout.kdr\r");
  ASSERT_TRUE(session.wait_for_exit()) << session.report();
  EXPECT_EQ(session.exit_code(), 0) << session.report();
  EXPECT_TRUE(same_mode(session.slave_mode(), session.mode_before()));
}

// Alt with any key is refused with a beep and keeps the entry: ESC with a
// byte that is no letter, and ESC before a whole sequence (Alt-Left).
TEST_F(Kedra2Terminal, AltWithAKeyKeepsTheEntry) {
  PtySession session({built_program("kedra2")}, options());
  ASSERT_TRUE(shows(session, 4, kListingPrompt, 45)) << session.report();
  session.send("list");
  ASSERT_TRUE(shows(session, 4, kListingPrompt + " list", 49)) << session.report();
  const std::string alt_keys[] = {
      "\x1b"
      "1",
      "\x1b.", "\x1b\x7f", "\x1b\x1b[D", "\x1b[1;3D"};
  int bells = 0;
  for (const std::string& alt : alt_keys) {
    session.send(alt);
    if (alt != "\x1b[1;3D") ++bells;  // Alt-Left as a modifier is a key of no effect
    ASSERT_TRUE(session.wait_until([&] { return session.screen().bells() == bells; }))
        << escaped(alt) << session.report();
  }
  // Shift-Left is Left.
  session.send(".txt\x1b[1;2D\x1b[1;2C\r");
  ASSERT_TRUE(shows(session, 6, kDestinationPrompt, 43)) << session.report();
  EXPECT_EQ(session.row(4), kListingPrompt + " list.txt");
  session.send("out.kdr\r");
  ASSERT_TRUE(session.wait_for_exit()) << session.report();
  EXPECT_EQ(session.exit_code(), 0);
}

// Keys typed while the program starts, before it wrote anything: the
// terminal's own mode echoed them and made each Enter an LF; they are still
// the answers to the two prompts.
TEST_F(Kedra2Terminal, KeysTypedBeforeTheStartAnswerThePrompts) {
  PtyOptions early = options();
  early.typed_before_start = "list.txt\rout.kdr\r";
  PtySession session({built_program("kedra2")}, early);
  ASSERT_TRUE(session.wait_for_exit()) << session.report();
  EXPECT_EQ(session.exit_code(), 0) << session.report();
  EXPECT_TRUE(session.screen_has(kListingPrompt + " list.txt")) << session.report();
  EXPECT_TRUE(session.screen_has(kDestinationPrompt + " out.kdr")) << session.report();
  EXPECT_TRUE(session.screen_has("OUT.KDR file created.")) << session.report();
  EXPECT_TRUE(std::filesystem::exists(dir_ / "OUT.KDR"));
  EXPECT_TRUE(same_mode(session.slave_mode(), session.mode_before()));
}

// The rows that `text` (the prompt and the entry, from column 1) takes on a
// terminal of `columns`: each 80-column line over as many rows as it needs.
struct Layout {
  std::vector<std::string> rows;
  int cursor_row = 0;
  int cursor_column = 0;
};

Layout layout(const std::string& text, std::size_t cursor, std::size_t columns) {
  Layout shown;
  for (std::size_t line = 0; line == 0 || line * 80 < text.size(); ++line) {
    const std::string part = text.substr(line * 80, 80);
    if (cursor >= line * 80 && cursor < line * 80 + 80) {
      shown.cursor_row = static_cast<int>(shown.rows.size() + (cursor - line * 80) / columns);
      shown.cursor_column = static_cast<int>((cursor - line * 80) % columns);
    }
    for (std::size_t at = 0; at == 0 || at < part.size(); at += columns)
      shown.rows.push_back(part.substr(at, columns));
  }
  return shown;
}

// Whether the rows from `first` on show `text` laid out on `columns` with
// the cursor at `cursor`, and nothing below; shows_laid_out() waits for it.
bool laid_out_now(const PtySession& session, int first, const std::string& text, std::size_t cursor,
                  std::size_t columns) {
  const Layout expected = layout(text, cursor, columns);
  for (std::size_t i = 0; i < expected.rows.size() + 2; ++i) {
    std::string want = i < expected.rows.size() ? expected.rows[i] : "";
    want.erase(want.find_last_not_of(' ') + 1);
    if (session.row(first + static_cast<int>(i)) != want) return false;
  }
  return cursor_at(session, first + expected.cursor_row, expected.cursor_column);
}

bool shows_laid_out(PtySession& session, int first, const std::string& text, std::size_t cursor,
                    std::size_t columns) {
  return session.wait_until([&] { return laid_out_now(session, first, text, cursor, columns); });
}

std::string digits(std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text.push_back(static_cast<char>('0' + i % 10));
  return text;
}

// A terminal of 60 columns: each 80-column line of the console takes as
// many rows as it needs, and editing keeps the screen showing the value.
TEST_F(Kedra2Terminal, ANarrowTerminalShowsEachLineOverAsManyRowsAsItNeeds) {
  PtyOptions narrow = options();
  narrow.columns = 60;
  PtySession session({built_program("kedra2")}, narrow);
  const std::string prompt = kListingPrompt + " ";
  ASSERT_TRUE(shows_laid_out(session, 4, prompt, 45, 60)) << session.report();
  std::string entry = digits(100);
  session.send(entry);
  ASSERT_TRUE(shows_laid_out(session, 4, prompt + entry, 145, 60)) << session.report();
  // At Home, Ins and a character: everything moves on by one.
  session.send(kHome + kIns + "X");
  entry.insert(0, "X");
  ASSERT_TRUE(shows_laid_out(session, 4, prompt + entry, 46, 60)) << session.report();
  // Across the terminal's wrap (column 60) and the console's (column 80).
  std::string keys;
  for (int i = 0; i < 14; ++i) keys += kRight;
  session.send(keys);
  ASSERT_TRUE(shows_laid_out(session, 4, prompt + entry, 60, 60)) << session.report();
  session.send("\x1b[3~");  // Del, the character at the wrap
  entry.erase(15, 1);
  ASSERT_TRUE(shows_laid_out(session, 4, prompt + entry, 60, 60)) << session.report();
  keys.clear();
  for (int i = 0; i < 21; ++i) keys += kRight;
  session.send(keys + "\x7f");  // back over the console's wrap
  entry.erase(35, 1);
  ASSERT_TRUE(shows_laid_out(session, 4, prompt + entry, 80, 60)) << session.report();
  session.send(std::string(kLeft) + kLeft);
  ASSERT_TRUE(shows_laid_out(session, 4, prompt + entry, 78, 60)) << session.report();
  // At the end: typed on, then taken back with Ctrl-End from the middle.
  session.send(kEnd + "abc");
  entry += "abc";
  ASSERT_TRUE(shows_laid_out(session, 4, prompt + entry, 45 + entry.size(), 60))
      << session.report();
  session.send(kHome + "\x1b[1;5F");
  ASSERT_TRUE(shows_laid_out(session, 4, prompt, 45, 60)) << session.report();
  ASSERT_NO_FATAL_FAILURE(finish_run(session));
}

// The terminal resized during an entry, from 80 to 60 columns and back:
// the prompt and the entry are shown anew for each width.
TEST_F(Kedra2Terminal, AResizeShowsTheEntryAnew) {
  PtySession session({built_program("kedra2")}, options());
  const std::string prompt = kListingPrompt + " ";
  ASSERT_TRUE(shows(session, 4, kListingPrompt, 45)) << session.report();
  std::string entry = digits(60);
  session.send(entry + kLeft);
  ASSERT_TRUE(shows_laid_out(session, 4, prompt + entry, 104, 80)) << session.report();
  // The cursor's column (24) fits either way of laying the lines out: the
  // redraw begins as high as either puts the prompt, over the empty row
  // above it, and the prompt shows once.
  session.resize(60);
  ASSERT_TRUE(shows_laid_out(session, 3, prompt + entry, 104, 60)) << session.report();
  session.send("Z");
  entry.back() = 'Z';
  ASSERT_TRUE(shows_laid_out(session, 3, prompt + entry, 105, 60)) << session.report();
  session.resize(80);
  ASSERT_TRUE(shows_laid_out(session, 3, prompt + entry, 105, 80)) << session.report();
  session.send(kHome + "Y");
  entry.front() = 'Y';
  ASSERT_TRUE(shows_laid_out(session, 3, prompt + entry, 46, 80)) << session.report();
  EXPECT_EQ(session.row(2), " KEDRA v2.1 - station names for the LAN analyser");
  ASSERT_NO_FATAL_FAILURE(finish_run(session));
}

// A pseudo-terminal that reports no width at all is laid out at 80
// columns: Left moves the cursor back by one column of the row.
TEST_F(Kedra2Terminal, ATerminalOfNoWidthIsLaidOutAt80Columns) {
  PtyOptions unknown = options();
  unknown.reported_columns = 0;
  PtySession session({built_program("kedra2")}, unknown);
  ASSERT_TRUE(shows(session, 4, kListingPrompt, 45)) << session.report();
  session.send("ab" + kLeft);
  ASSERT_TRUE(shows(session, 4, kListingPrompt + " ab", 46)) << session.report();
  EXPECT_NE(session.received().find("ab\x1b[1D"), std::string::npos) << session.report();
  ASSERT_NO_FATAL_FAILURE(finish_run(session));
}

// A resize during the final key wait is no key: the program still waits,
// and shows its line again on a continue.
TEST_F(Kedra2Terminal, AResizeDuringTheFinalKeyWaitDoesNotEndIt) {
  PtySession session({built_program("kedra2")}, options());
  ASSERT_TRUE(shows(session, 4, kListingPrompt, 45)) << session.report();
  session.send("\x03");
  ASSERT_TRUE(shows(session, 5, "Hit any key to return to system", 31)) << session.report();
  session.resize(60);
  const std::size_t before = session.received().size();
  ::kill(session.pid(), SIGCONT);
  ASSERT_TRUE(session.wait_until([&] {
    return session.received().find("\x1b[J", before) != std::string::npos &&
           session.row(5) == "Hit any key to return to system" && cursor_at(session, 5, 31);
  })) << session.report();
  EXPECT_FALSE(session.exited());
  ASSERT_TRUE(session.press_until_exit("#")) << session.report();
  EXPECT_EQ(session.exit_code(), 0);
  EXPECT_TRUE(cursor_at(session, 6, 0)) << session.report();
  EXPECT_TRUE(same_mode(session.slave_mode(), session.mode_before()));
}

// On a UTF-8 terminal each byte of an entry takes one cell, shown as its
// code page 437 glyph: é typed is the byte 82h, moved over as one
// character; a character that code page 437 lacks is refused.
TEST_F(Kedra2Terminal, AnEAcuteTypedIsOneCharacter) {
  PtyOptions utf8 = options();
  utf8.utf8 = true;
  PtySession session({built_program("kedra2")}, utf8);
  ASSERT_TRUE(shows(session, 4, kListingPrompt, 45)) << session.report();
  session.send("list.txt\r");
  ASSERT_TRUE(shows(session, 6, kDestinationPrompt, 43)) << session.report();
  session.send("ot\xc3\xa9.kdr");  // "oté.kdr"
  ASSERT_TRUE(shows(session, 6, kDestinationPrompt + " ot\xc3\xa9.kdr", 50)) << session.report();
  // Back over the é, the u put in before the t, and the euro sign refused.
  session.send(std::string(kLeft) + kLeft + kLeft + kLeft + kLeft + kLeft + kIns + "u\xe2\x82\xac");
  ASSERT_TRUE(session.wait_until([&] {
    return session.row(6) == kDestinationPrompt + " out\xc3\xa9.kdr" && cursor_at(session, 6, 45) &&
           session.screen().bells() == 1;
  })) << session.report();
  session.send(std::string(kRight) + kRight + "\x1b[3~");  // Del the point after the é
  ASSERT_TRUE(shows(session, 6, kDestinationPrompt + " out\xc3\xa9kdr", 47)) << session.report();
  // The name shown in capitals keeps its é; no DOS name holds it.
  session.send("\r");
  ASSERT_TRUE(session.wait_for_exit()) << session.report();
  EXPECT_EQ(session.exit_code(), 1) << session.report();
  EXPECT_EQ(session.row(9), "OUT\xc3\xa9KDR file not created: Bad file name") << session.report();
  EXPECT_TRUE(same_mode(session.slave_mode(), session.mode_before()));
}

// A three-row entry with the cursor on its first row: Ctrl-Z takes the cursor
// below the entry's last row, so the shell's words keep clear of it. A
// continue that nothing was written before (SIGSTOP, or tmux's own) shows
// the prompt and the entry once, from the prompt's first row. A stop
// during the final key wait shows its line again.
TEST_F(Kedra2Terminal, AStopLeavesTheEntryAloneAndAContinueShowsItOnce) {
  PtyOptions job = options();
  job.job_control = true;
  PtySession session({built_program("kedra2")}, job);
  const std::string prompt = kListingPrompt + " ";
  ASSERT_TRUE(shows(session, 4, kListingPrompt, 45)) << session.report();
  const std::string entry = digits(120);
  session.send(entry + kHome);
  ASSERT_TRUE(shows_laid_out(session, 4, prompt + entry, 45, 80)) << session.report();

  ::kill(session.pid(), SIGTSTP);
  ASSERT_TRUE(session.wait_for_stopped(true)) << session.report();
  ASSERT_TRUE(shows(session, 7, "", 0)) << session.report();
  const std::string shown = prompt + entry;
  EXPECT_EQ(session.row(4), shown.substr(0, 80));
  EXPECT_EQ(session.row(5), shown.substr(80, 80));
  EXPECT_EQ(session.row(6), shown.substr(160));
  session.write_to_terminal("[1]+  Stopped  kedra2\r\n$ fg\r\nkedra2\r\n");
  ::kill(session.pid(), SIGCONT);
  ASSERT_TRUE(shows_laid_out(session, 10, prompt + entry, 45, 80)) << session.report();
  EXPECT_EQ(session.row(9), "kedra2");

  for (int round = 0; round < 2; ++round) {
    ::kill(session.pid(), SIGSTOP);
    ASSERT_TRUE(session.wait_for_stopped(true)) << session.report();
    const std::size_t before = session.received().size();
    ::kill(session.pid(), SIGCONT);
    ASSERT_TRUE(session.wait_until([&] {
      return session.received().find("\x1b[J", before) != std::string::npos;
    })) << session.report();
    ASSERT_TRUE(shows_laid_out(session, 10, prompt + entry, 45, 80)) << session.report();
    EXPECT_EQ(session.row(9), "kedra2") << session.report();
  }

  session.send("\x03");
  ASSERT_TRUE(session.wait_for_text("Hit any key to return to system")) << session.report();
  ASSERT_TRUE(shows(session, 13, "Hit any key to return to system", 31)) << session.report();
  ::kill(session.pid(), SIGTSTP);
  ASSERT_TRUE(session.wait_for_stopped(true)) << session.report();
  ASSERT_TRUE(shows(session, 14, "", 0)) << session.report();
  session.write_to_terminal("[1]+  Stopped  kedra2\r\n$ fg\r\nkedra2\r\n");
  ::kill(session.pid(), SIGCONT);
  ASSERT_TRUE(shows(session, 17, "Hit any key to return to system", 31)) << session.report();
  ASSERT_TRUE(session.press_until_exit("#")) << session.report();
  EXPECT_EQ(session.exit_code(), 0) << session.report();
  EXPECT_TRUE(cursor_at(session, 18, 0)) << session.report();
  EXPECT_TRUE(same_mode(session.slave_mode(), session.mode_before())) << session.report();
}

// How many rows of the screen begin with `text`, and the first of them.
int rows_beginning_with(const PtySession& session, std::string_view text) {
  int count = 0;
  for (int r = 0; r < session.screen().rows(); ++r) count += session.row(r).starts_with(text);
  return count;
}
int first_row_beginning_with(const PtySession& session, std::string_view text) {
  for (int r = 0; r < session.screen().rows(); ++r) {
    if (session.row(r).starts_with(text)) return r;
  }
  return -1;
}

// Stopped and continued with the cursor at either end of a two-row entry:
// Ctrl-Z takes the cursor below the entry's last row, whichever row the
// cursor was on, and the continue shows the prompt and the entry once below
// the shell's words, with the cursor on the character the editor is at.
TEST_F(Kedra2Terminal, StoppedAndContinuedAtHomeAndAtEndTheCursorStaysOnItsCharacter) {
  struct StopCase {
    std::string_view key;
    std::size_t cursor;  // in the prompt and the entry
  };
  const std::string prompt = kListingPrompt + " ";
  const std::string entry = digits(100);
  for (const StopCase& c :
       {StopCase{kHome, prompt.size()}, StopCase{kEnd, prompt.size() + entry.size()}}) {
    SCOPED_TRACE(c.cursor);
    PtyOptions job = options();
    job.job_control = true;
    PtySession session({built_program("kedra2")}, job);
    ASSERT_TRUE(shows(session, 4, kListingPrompt, 45)) << session.report();
    session.send(entry + std::string(kLeft) + std::string(c.key));
    ASSERT_TRUE(shows_laid_out(session, 4, prompt + entry, c.cursor, 80)) << session.report();

    ::kill(session.pid(), SIGTSTP);
    ASSERT_TRUE(session.wait_for_stopped(true)) << session.report();
    EXPECT_TRUE(shows(session, 6, "", 0)) << session.report();
    EXPECT_TRUE(same_mode(session.slave_mode(), session.mode_before())) << session.report();
    session.write_to_terminal("[1]+  Stopped  kedra2\r\n$ fg\r\nkedra2\r\n");
    ::kill(session.pid(), SIGCONT);
    ASSERT_TRUE(shows_laid_out(session, 9, prompt + entry, c.cursor, 80)) << session.report();
    ASSERT_TRUE(session.wait_until([&] { return raw(session.slave_mode()); })) << session.report();
    EXPECT_EQ(session.row(8), "kedra2");
    EXPECT_EQ(rows_beginning_with(session, kListingPrompt), 2) << session.report();

    // The editor is where the cursor shows: a character typed there lands
    // at that end of the entry.
    session.send(kIns + "x");
    const std::string edited = c.key == kHome ? "x" + entry : entry + "x";
    ASSERT_TRUE(shows_laid_out(session, 9, prompt + edited, c.cursor + 1, 80)) << session.report();
    session.send("\x15list.txt\rout.kdr\r");
    ASSERT_TRUE(session.wait_for_exit()) << session.report();
    EXPECT_EQ(session.exit_code(), 0) << session.report();
    EXPECT_TRUE(same_mode(session.slave_mode(), session.mode_before())) << session.report();
  }
}

// In a terminal that lays its lines out anew when its width changes (tmux,
// its status line off), a resize shows the prompt and the entry once, with
// the text above them intact: narrower after a short entry, wider after a
// long one.
TEST_F(Kedra2Terminal, AResizeInATerminalThatRewrapsShowsThePromptOnce) {
  if (::access("/usr/bin/tmux", X_OK) != 0) GTEST_SKIP() << "no tmux";
  const std::string socket = "kedra-test-" + std::to_string(::getpid());
  // The tmux server ends with its session; a test that fails half-way
  // ends it too.
  struct ServerEnd {
    std::string socket;
    ~ServerEnd() {
      const std::string command = "tmux -L " + socket + " kill-server 2>/dev/null";
      [[maybe_unused]] const int ignored = std::system(command.c_str());
    }
  } server_end{socket};
  PtySession session({"/usr/bin/tmux", "-L", socket, "-f", "/dev/null", "new-session",
                      built_program("kedra2"), ";", "set-option", "-g", "status", "off"},
                     options());
  const std::string prompt = kListingPrompt + " ";
  ASSERT_TRUE(shows(session, 4, kListingPrompt, 45)) << session.report();
  session.send("abc");
  ASSERT_TRUE(shows(session, 4, prompt + "abc", 48)) << session.report();
  // tmux keeps the cursor's row and moves what stands above it; the banner
  // re-wraps over two rows too.
  const std::size_t before = session.received().size();
  session.resize(40);
  int at = -1;
  ASSERT_TRUE(session.wait_until([&] {
    at = first_row_beginning_with(session, "Please enter");
    return session.received().find("\x1b[J", before) != std::string::npos && at >= 3 &&
           laid_out_now(session, at, prompt + "abc", 48, 40);
  })) << session.report();
  EXPECT_EQ(session.row(at - 3) + " " + session.row(at - 2),
            " KEDRA v2.1 - station names for the LAN analyser")
      << session.report();
  EXPECT_EQ(rows_beginning_with(session, "Please enter"), 1) << session.report();

  const std::string entry = "abc" + digits(197);
  session.send(entry.substr(3));
  ASSERT_TRUE(shows_laid_out(session, at, prompt + entry, 245, 40)) << session.report();
  const std::size_t wider = session.received().size();
  session.resize(80);
  ASSERT_TRUE(session.wait_until([&] {
    at = first_row_beginning_with(session, "Please enter");
    return session.received().find("\x1b[J", wider) != std::string::npos && at >= 2 &&
           laid_out_now(session, at, prompt + entry, 245, 80);
  })) << session.report();
  EXPECT_EQ(session.row(at - 2), " KEDRA v2.1 - station names for the LAN analyser")
      << session.report();
  EXPECT_EQ(rows_beginning_with(session, "Please enter"), 1) << session.report();
  session.send("\x15list.txt\rout.kdr\r");
  ASSERT_TRUE(session.wait_for_exit()) << session.report();
  EXPECT_TRUE(std::filesystem::exists(dir_ / "OUT.KDR")) << session.report();
  EXPECT_TRUE(same_mode(session.slave_mode(), session.mode_before())) << session.report();
}

// On a terminal that leaves its lines standing at a resize (libvterm), the
// same resizes: the reported column shows how the terminal behaves, and
// that holds for the next resize, whose column fits either kind, though
// the environment names a terminal that re-wraps. A terminal that does not
// answer gets the redraw for lines left standing.
TEST_F(Kedra2Terminal, AResizeInATerminalThatLeavesLinesStandingShowsThePromptOnce) {
  for (bool answers : {true, false}) {
    SCOPED_TRACE(answers ? "the terminal answers" : "no answer");
    PtyOptions standing = options();
    standing.environment = {"TMUX=/tmp/elsewhere,1,0"};
    standing.answers = answers;
    PtySession session({built_program("kedra2")}, standing);
    const std::string prompt = kListingPrompt + " ";
    ASSERT_TRUE(shows(session, 4, kListingPrompt, 45)) << session.report();
    session.send("abc");
    ASSERT_TRUE(shows(session, 4, prompt + "abc", 48)) << session.report();
    session.resize(40);
    // Without an answer nothing tells how the terminal laid its lines out:
    // the redraw begins as high as either way puts the prompt, here over
    // the empty row above it.
    const int at = answers ? 4 : 3;
    ASSERT_TRUE(shows_laid_out(session, at, prompt + "abc", 48, 40)) << session.report();
    const std::string entry = "abc" + digits(197);
    session.send(entry.substr(3));
    ASSERT_TRUE(shows_laid_out(session, at, prompt + entry, 245, 40)) << session.report();
    session.resize(80);
    ASSERT_TRUE(shows_laid_out(session, at, prompt + entry, 245, 80)) << session.report();
    EXPECT_EQ(rows_beginning_with(session, "Please enter"), 1) << session.report();
    // What stood above stays, cut at the narrower width as this terminal
    // left it.
    EXPECT_EQ(session.row(2), " KEDRA v2.1 - station names for the LAN");
    ASSERT_NO_FATAL_FAILURE(finish_run(session));
  }
}

// Waits until the prompt and `entry` show once, laid out on `columns` from
// the row where the prompt now is, the cursor behind the entry.
bool shows_prompt_once(PtySession& session, const std::string& entry, std::size_t columns) {
  const std::string prompt = kListingPrompt + " ";
  return session.wait_until([&] {
    const int at = first_row_beginning_with(session, "Please enter");
    return at >= 0 && rows_beginning_with(session, "Please enter") == 1 &&
           laid_out_now(session, at, prompt + entry, 45 + entry.size(), columns);
  });
}

// The first line that `command` prints, as a number; -1 when none.
pid_t number_printed_by(const std::string& command) {
  FILE* out = ::popen(command.c_str(), "r");
  if (out == nullptr) return -1;
  char line[64] = {};
  const bool got = std::fgets(line, sizeof line, out) != nullptr;
  ::pclose(out);
  return got ? static_cast<pid_t>(std::atol(line)) : -1;
}

// Under tmux and GNU screen reached as over ssh, where no variable names
// them (TMUX, STY unset): 50 characters typed, narrowed from 80 to 40
// columns, where the cursor's column is the same both ways; then a storm of
// 20 resizes between 50 and 80 columns, ending at 80; then stopped
// (SIGSTOP), narrowed to 40 columns, continued and a key typed at once.
// The prompt and the entry show once each time.
TEST_F(Kedra2Terminal, UnderAMultiplexerNamedByNoVariableAResizeShowsThePromptOnce) {
  TempDir screen_dir;
  ::chmod(screen_dir.path().c_str(), 0700);
  const std::string socket = "kedra-test-" + std::to_string(::getpid());
  struct Multiplexer {
    const char* path;
    std::vector<std::string> argv;
    std::string stop;
    std::string program;  // prints the process id of the program it runs
    // Whether the window follows a resize that comes with a stop: GNU
    // screen, which continues the program at once, then leaves the
    // window's width as it was (the program's terminal keeps 80 columns).
    bool resizes_after_a_stop;
  } multiplexers[] = {
      {"/usr/bin/tmux",
       {"/usr/bin/tmux", "-L", socket, "-f", "/dev/null", "new-session", "env", "-u", "TMUX",
        built_program("kedra2"), ";", "set-option", "-g", "status", "off"},
       "tmux -L " + socket + " kill-server 2>/dev/null",
       "tmux -L " + socket + " list-panes -F '#{pane_pid}'",
       true},
      {"/usr/bin/screen",
       {"/usr/bin/screen", "-q", "-c", "/dev/null", "-S", socket, "env", "-u", "STY",
        built_program("kedra2")},
       "SCREENDIR=" + screen_dir.path() + " screen -S " + socket + " -X quit 2>/dev/null",
       // The server's socket is named by its process id; the program is
       // its child.
       "cat /proc/$(ls " + screen_dir.path() + " | cut -d. -f1)/task/*/children",
       false},
  };
  for (const Multiplexer& multiplexer : multiplexers) {
    SCOPED_TRACE(multiplexer.path);
    if (::access(multiplexer.path, X_OK) != 0) continue;
    // The server ends with its session; a test that fails half-way ends it too.
    struct ServerEnd {
      std::string command;
      ~ServerEnd() { [[maybe_unused]] const int ignored = std::system(command.c_str()); }
    } server_end{multiplexer.stop};
    PtyOptions under = options();
    under.environment = {"SCREENDIR=" + screen_dir.path()};
    PtySession session(multiplexer.argv, under);
    ASSERT_TRUE(shows_prompt_once(session, "", 80)) << session.report();
    std::string entry = digits(50);
    session.send(entry);
    ASSERT_TRUE(shows_prompt_once(session, entry, 80)) << session.report();
    // A key typed after each resize, once the multiplexer has passed it on,
    // shows only after the program has drawn anew.
    session.resize(40);
    ASSERT_TRUE(session.wait_for_quiet(PtySession::Duration(300))) << session.report();
    session.send("a");
    entry += "a";
    ASSERT_TRUE(shows_prompt_once(session, entry, 40)) << session.report();
    for (int i = 0; i < 20; ++i) session.resize(i % 2 == 0 ? 50 : 80);
    ASSERT_TRUE(session.wait_for_quiet(PtySession::Duration(300))) << session.report();
    session.send("b");
    entry += "b";
    ASSERT_TRUE(shows_prompt_once(session, entry, 80)) << session.report();
    // Stopped, narrowed, continued, and a key typed at once. Both
    // multiplexers continue a stopped program themselves, at once: the new
    // width may come while it is stopped or after that continue.
    if (multiplexer.resizes_after_a_stop) {
      const pid_t program = number_printed_by(multiplexer.program);
      ASSERT_GT(program, 0) << multiplexer.program;
      ::kill(program, SIGSTOP);
      session.resize(40);
      ASSERT_TRUE(session.wait_for_quiet(PtySession::Duration(300))) << session.report();
      ::kill(program, SIGCONT);
      session.send("c");
      entry += "c";
      ASSERT_TRUE(shows_prompt_once(session, entry, 40)) << session.report();
    }
    session.send("\x15list.txt\rout.kdr\r");
    ASSERT_TRUE(session.wait_for_exit()) << session.report();
    EXPECT_TRUE(std::filesystem::exists(dir_ / "OUT.KDR")) << session.report();
    std::filesystem::remove(dir_ / "OUT.KDR");
  }
}

// Over a slow link the cursor report comes after its deadline, here though
// TMUX names a terminal that re-wraps: the prompt still shows once. A
// resize at the second prompt and Enter at once: the report still on its
// way is awaited and taken, and nothing is left for the shell.
TEST_F(Kedra2Terminal, OverASlowLinkAResizeShowsThePromptOnceAndLeavesNoReport) {
  PtyOptions slow = options();
  slow.environment = {"TMUX=/tmp/elsewhere,1,0"};
  slow.answer_delay = std::chrono::milliseconds(300);
  PtySession session({built_program("kedra2")}, slow);
  ASSERT_TRUE(shows(session, 4, kListingPrompt, 45)) << session.report();
  const std::string entry = digits(50);
  session.send(entry);
  ASSERT_TRUE(shows_prompt_once(session, entry, 80)) << session.report();
  session.resize(40);
  session.send("a");
  ASSERT_TRUE(shows_prompt_once(session, entry + "a", 40)) << session.report();
  session.send("\x15list.txt\r");
  ASSERT_TRUE(session.wait_for_text("Now enter the")) << session.report();
  session.resize(80);
  session.send("out.kdr\r");
  ASSERT_TRUE(session.wait_for_exit()) << session.report();
  EXPECT_EQ(session.exit_code(), 0) << session.report();
  EXPECT_TRUE(same_mode(session.slave_mode(), session.mode_before())) << session.report();
  ASSERT_TRUE(session.wait_for_answers()) << session.report();
  EXPECT_EQ(session.answers_after_exit(), 0) << session.report();
}

// Stopped (SIGSTOP), resized from 80 to 40 columns, continued: the
// prompt and the entry show once, laid out for the new width.
TEST_F(Kedra2Terminal, ResizedWhileStoppedThePromptShowsOnce) {
  PtyOptions job = options();
  job.job_control = true;
  PtySession session({built_program("kedra2")}, job);
  ASSERT_TRUE(shows(session, 4, kListingPrompt, 45)) << session.report();
  const std::string entry = digits(50);
  session.send(entry);
  ASSERT_TRUE(shows_prompt_once(session, entry, 80)) << session.report();
  ::kill(session.pid(), SIGSTOP);
  ASSERT_TRUE(session.wait_for_stopped(true)) << session.report();
  session.resize(40);
  ::kill(session.pid(), SIGCONT);
  ASSERT_TRUE(session.wait_for_stopped(false)) << session.report();
  session.send("a");
  ASSERT_TRUE(shows_prompt_once(session, entry + "a", 40)) << session.report();
  ASSERT_NO_FATAL_FAILURE(finish_run(session));
}

// Whether the screen shows a part of `text` laid out on `columns`, the
// cursor's row among it and the cursor at `cursor`: each screen row the
// row of the layout that the cursor's row puts there (rows above the
// layout's first aside), and the character under the cursor the one at
// `cursor`.
bool shows_part_now(const PtySession& session, const std::string& text, std::size_t cursor,
                    std::size_t columns) {
  Layout expected = layout(text, cursor, columns);
  // Behind the last character of a full row the terminal's cursor waits
  // in its last column.
  if (cursor == text.size() && expected.cursor_column == 0 && cursor % 80 != 0) {
    --expected.cursor_row;
    expected.cursor_column = static_cast<int>(columns) - 1;
  }
  const int offset = expected.cursor_row - session.screen().cursor_row();
  for (int row = 0; row < session.screen().rows(); ++row) {
    const int at = offset + row;
    if (at < 0) continue;
    std::string want = at < static_cast<int>(expected.rows.size()) ? expected.rows[at] : "";
    want.erase(want.find_last_not_of(' ') + 1);
    if (session.row(row) != want) return false;
  }
  return session.screen().cursor_column() == expected.cursor_column;
}

// An entry taller than the screen (80x3, and 20x12): the cursor never goes
// above the screen's top, and stands on the character the editor is at; a
// move to a row that has scrolled away brings it back onto the screen.
TEST_F(Kedra2Terminal, AnEntryTallerThanTheScreenKeepsTheCursorOnItsCharacter) {
  for (const auto& [columns, rows] : {std::pair{80, 3}, std::pair{20, 12}}) {
    SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
    PtyOptions small = options();
    small.columns = columns;
    small.rows = rows;
    PtySession session({built_program("kedra2")}, small);
    const std::string prompt = kListingPrompt + " ";
    const auto shows_part = [&](const std::string& entry, std::size_t at) {
      return session.wait_until(
          [&] { return shows_part_now(session, prompt + entry, 45 + at, columns); });
    };
    ASSERT_TRUE(session.wait_for_text(kListingPrompt.substr(0, 12))) << session.report();
    ASSERT_TRUE(shows_part(std::string(), 0)) << session.report();
    std::string entry = digits(255);
    for (char& c : entry) c = static_cast<char>('a' + (&c - entry.data()) / 10 % 26);
    session.send(entry);
    ASSERT_TRUE(shows_part(entry, 255)) << session.report();
    session.send(kHome);
    ASSERT_TRUE(shows_part(entry, 0)) << session.report();
    session.send("Q");
    entry[0] = 'Q';
    ASSERT_TRUE(shows_part(entry, 1)) << session.report();
    session.send(kEnd);
    ASSERT_TRUE(shows_part(entry, 255)) << session.report();
    // Back across rows scrolled away, and an edit there.
    std::string keys;
    for (int i = 0; i < 100; ++i) keys += kLeft;
    session.send(keys);
    ASSERT_TRUE(shows_part(entry, 155)) << session.report();
    session.send("Z");
    entry[155] = 'Z';
    ASSERT_TRUE(shows_part(entry, 156)) << session.report();
    session.send(kHome + "\x1b[1;5F");  // Ctrl-End from the start clears it all
    ASSERT_TRUE(shows_part(std::string(), 0)) << session.report();
    ASSERT_NO_FATAL_FAILURE(finish_run(session));
  }
}

// TERM=dumb: no escape sequence at all, and still every key works; the
// entry is shown in the rest of the prompt's row, the part around the
// cursor where it does not fit.
TEST_F(Kedra2Terminal, ADumbTerminalGetsNoEscapeSequence) {
  PtyOptions dumb = options();
  dumb.term = "dumb";
  PtySession session({built_program("kedra2")}, dumb);
  const std::string prompt = kListingPrompt + " ";
  ASSERT_TRUE(shows(session, 4, kListingPrompt, 45)) << session.report();
  session.send("lst.tx" + kLeft + kLeft + kLeft + kLeft + kLeft + kIns + "i" + kEnd + "t");
  ASSERT_TRUE(shows(session, 4, prompt + "list.txt", 53)) << session.report();
  session.send(kHome + kDel + "L" + kCtrlEnd);
  ASSERT_TRUE(shows(session, 4, prompt + "L", 46)) << session.report();
  session.send(kBackspace);
  ASSERT_TRUE(shows(session, 4, kListingPrompt, 45)) << session.report();
  // 100 characters in a row of 34: the last 33 and the cursor behind them,
  // then the first 34 at Home, then the part around a move back from the end.
  const std::string entry = digits(100);
  session.send(entry);
  ASSERT_TRUE(shows(session, 4, prompt + entry.substr(67), 78)) << session.report();
  session.send(kHome);
  ASSERT_TRUE(shows(session, 4, prompt + entry.substr(0, 34), 45)) << session.report();
  session.send(kEnd + kLeft + kLeft);
  ASSERT_TRUE(shows(session, 4, prompt + entry.substr(67), 76)) << session.report();
  // Two taken back: the part shown moves back to keep the row full.
  session.send(kBackspace + kBackspace);
  ASSERT_TRUE(shows(session, 4, prompt + entry.substr(65, 31) + entry.substr(98), 76))
      << session.report();
  // Narrower: the row shows less around the cursor, its last column left
  // free (a dumb terminal does not cut its rows; this one does, and keeps
  // the character that stood in the new last column).
  session.resize(60);
  const auto shows_up_to_59 = [&](const std::string& text, int column) {
    return session.wait_until([&] {
      std::string row = session.row(4).substr(0, 59);
      row.erase(row.find_last_not_of(' ') + 1);
      return row == text && cursor_at(session, 4, column);
    });
  };
  ASSERT_TRUE(shows_up_to_59(prompt + entry.substr(83, 13) + entry.substr(98, 1), 58))
      << session.report();
  session.send("\x1b");
  ASSERT_TRUE(shows_up_to_59(std::string(kListingPrompt), 45)) << session.report();
  session.send("list.txt\rout.kdr\r");
  ASSERT_TRUE(session.wait_for_exit()) << session.report();
  EXPECT_EQ(session.exit_code(), 0) << session.report();
  EXPECT_EQ(session.row(4).substr(0, 53), prompt + "list.txt") << session.report();
  EXPECT_EQ(session.row(6), kDestinationPrompt + " out.kdr");
  EXPECT_TRUE(session.screen_has("OUT.KDR file created.")) << session.report();
  EXPECT_EQ(session.received().find('\x1b'), std::string::npos) << session.report();
  EXPECT_TRUE(same_mode(session.slave_mode(), session.mode_before()));
}

// A terminal left non-blocking by another program, whose reader stalls
// while an editing session writes far more than the terminal holds: each
// redraw reaches the screen whole, and so does the closing line.
TEST_F(Kedra2Terminal, ANonBlockingTerminalWhoseReaderStallsLosesNoText) {
  PtyOptions nonblocking = options();
  nonblocking.nonblocking = true;
  PtySession session({built_program("kedra2")}, nonblocking);
  const std::string prompt = kListingPrompt + " ";
  ASSERT_TRUE(shows(session, 4, kListingPrompt, 45)) << session.report();
  std::string entry = digits(250);
  session.send(entry);
  ASSERT_TRUE(shows_laid_out(session, 4, prompt + entry, 295, 80)) << session.report();
  // At Home: Del, then a letter put in before the rest, X and at last Q;
  // each key redraws the whole entry, some 200 KB in all, more than the
  // terminal holds.
  std::string keys(kHome);
  for (int i = 0; i < 400; ++i) keys += kDel + kIns + (i < 399 ? "X" : "Q") + kHome;
  session.send_without_reading(keys);
  entry.front() = 'Q';
  ASSERT_TRUE(shows_laid_out(session, 4, prompt + entry, 45, 80)) << session.report();
  session.send(kEnd);
  ASSERT_TRUE(shows_laid_out(session, 4, prompt + entry, 295, 80)) << session.report();
  ASSERT_NO_FATAL_FAILURE(finish_run(session));
  EXPECT_TRUE(session.screen_has("OUT.KDR file created.")) << session.report();
}

}  // namespace
}  // namespace kedra::testing
