#include "runtime/console.h"

#include <gtest/gtest.h>

#include <string>

#include "fake_console_io.h"
#include "runtime/step_failure.h"
#include "tests/support/vterm_screen.h"

namespace kedra {
namespace {

using testing::FakeConsoleIo;
using testing::RunEnded;

constexpr std::string_view kPrompt = "Please enter DRIVE:PATH\\NAME for input file: ";

struct Redirected : ::testing::Test {
  FakeConsoleIo io{true, true};
  Console console{io, testing::throw_run_ended};
};

TEST_F(Redirected, TextsAndLineEnds) {
  console.print_line("");
  console.print_line(" ");
  console.print_text("TEMPFILE.KDR");
  console.print_line(" file created. ");
  console.flush();
  EXPECT_EQ(io.output, "\r\n \r\nTEMPFILE.KDR file created. \r\n");
}

TEST_F(Redirected, TheFitTestCountsSinceTheLastLineEnd) {
  // A name of 65 characters and " file created. " make exactly 80.
  console.print_text(std::string(65, 'N'));
  console.print_line(" file created. ");
  console.flush();
  EXPECT_EQ(io.output, std::string(65, 'N') + " file created. \r\n");
  io.output.clear();
  console.print_text(std::string(66, 'N'));
  console.print_line(" file created. ");
  console.flush();
  EXPECT_EQ(io.output, std::string(66, 'N') + "\r\n file created. \r\n");
  io.output.clear();
  // No wrap: a long text stays on its line, and still counts.
  console.print_text(std::string(100, 'x'));
  console.print_text("y");
  console.flush();
  EXPECT_EQ(io.output, std::string(100, 'x') + "\r\ny");
}

TEST_F(Redirected, EachLineAnswersOnePrompt) {
  io.type("  c:\\list.txt   \r\nout.kdr\r\n");
  EXPECT_EQ(console.prompt_line(kPrompt), "c:\\list.txt");
  console.print_line(" ");
  EXPECT_EQ(console.prompt_line("Now enter the destination DRIVE:PATH\\NAME: "), "out.kdr");
  console.flush();
  EXPECT_EQ(io.output, std::string(kPrompt) +
                           "  c:\\list.txt   \r\n \r\n"
                           "Now enter the destination DRIVE:PATH\\NAME: out.kdr\r\n");
}

TEST_F(Redirected, TheEntryIsEditedAsTyped) {
  // ESC clears; 8 is Backspace, 29 Left, 18 Ins, 127 a character.
  io.type(
      "junk\x1b"
      "abd\x1d\x12"
      "c\x08"
      "c\x7f\r");
  EXPECT_EQ(console.prompt_line("? "),
            "abc\x7f"
            "d");
  console.flush();
  EXPECT_EQ(io.output,
            "? abc\x7f"
            "d\r\n");
}

TEST_F(Redirected, RefusedKeysBeepInTheOutput) {
  io.type(
      "a\x01\x07"
      "b\r");
  EXPECT_EQ(console.prompt_line("? "), "ab");
  console.flush();
  EXPECT_EQ(io.output, "? \a\aab\r\n");
}

TEST_F(Redirected, MoreThanOneValueIsRefusedAndAskedAgain) {
  io.type("a,b\r\"x,y\" z\r\"x,y\"\r");
  EXPECT_EQ(console.prompt_line("? "), "x,y");
  console.flush();
  EXPECT_EQ(io.output,
            "? a,b\r\n\r\nRedo from start\r\n"
            "? \"x,y\" z\r\n\r\nRedo from start\r\n"
            "? \"x,y\"\r\n");
}

TEST_F(Redirected, InputEndingBeforeEnterFailsTheStep) {
  io.type("abc");
  std::string target = "before";
  try {
    target = console.prompt_line("? ");
    FAIL() << "no failure";
  } catch (const StepFailure& failure) {
    EXPECT_EQ(failure.error_class(), ErrorClass::InputPastEndOfFile);
  }
  EXPECT_EQ(target, "before");
  console.flush();
  EXPECT_EQ(io.output, "? ");
}

TEST(Console, ThePromptTakesNoFitTestAndABeepNoColumn) {
  // The prompt goes on behind a text although it does not fit; the beep of
  // a refused key leaves the count of the line alone.
  for (bool redirected : {true, false}) {
    FakeConsoleIo io{redirected, redirected};
    Console console{io, testing::throw_run_ended};
    const std::size_t before = redirected ? 30 : 70;
    console.print_text(std::string(before, 'x'));
    io.type("\x01");
    EXPECT_THROW(console.prompt_line(kPrompt), StepFailure);
    const std::size_t rest = 80 - (before + kPrompt.size()) % 80;
    console.print_text(std::string(rest, 'y'));
    console.print_text("z");
    const std::string prompt(kPrompt);
    const std::string shown =
        redirected ? prompt : prompt.substr(0, 10) + "\r\n" + prompt.substr(10);  // wrapped
    console.flush();
    EXPECT_EQ(io.output, std::string(before, 'x') + shown + "\a" + std::string(rest, 'y') + "\r\nz")
        << redirected;
  }
}

TEST_F(Redirected, BreakWritesTheEntryAndEndsWithStatus0) {
  io.type("abc\x1d\x1d\x03more\r");
  try {
    console.prompt_line("? ");
    FAIL() << "the run went on";
  } catch (const RunEnded& ended) {
    EXPECT_EQ(ended.status, 0);
  }
  EXPECT_EQ(io.log, "? abc<discard>*Break*");
}

TEST(Console, BreakOnTheTerminalWaitsForAKey) {
  FakeConsoleIo io{false, false};
  Console console{io, testing::throw_run_ended};
  io.type("abc\x1d\x1d\x03more");
  EXPECT_THROW(console.prompt_line("? "), RunEnded);
  // The cursor goes behind the entry before "*Break*".
  EXPECT_EQ(io.log,
            "? abc\x1b[1D\x1b[1D\x1b[2C<discard>*Break*\r\nHit any key to return to system"
            "<pause><discard><key>\r\n");
}

TEST(Console, TheEntryIsShownWhileEditedUnlessBothSidesAreRedirected) {
  struct ShowCase {
    bool input_redirected, output_redirected;
    const char* output;
    const char* echo;
  };
  const ShowCase cases[] = {
      {false, true, "? \aab\r\n", "? ac\x1b[1Db\a\r\n"},  // on the controlling terminal too
      {true, false, "? ac\x1b[1Db\a\r\n", ""},
      {false, false, "? ac\x1b[1Db\a\r\n", ""},
      {true, true, "? \aab\r\n", ""},
  };
  for (const ShowCase& c : cases) {
    FakeConsoleIo io{c.input_redirected, c.output_redirected, true};
    Console console{io, testing::throw_run_ended};
    io.type(
        "ac\x1d"
        "b\x07\r");
    EXPECT_EQ(console.prompt_line("? "), "ab");
    console.flush();
    EXPECT_EQ(io.output, c.output) << c.input_redirected << c.output_redirected;
    EXPECT_EQ(io.echo, c.echo) << c.input_redirected << c.output_redirected;
  }
}

// After a stop and continue the prompt and the entry are shown again from
// column 1 of the cursor's row; after a resize, from where the prompt
// began, laid out for the new width, and only if the width changed. The
// value is the same.
TEST(Console, TheEntryIsShownAgainAfterAStopOrAResize) {
  struct RedrawCase {
    host::KeyKind happened;
    std::size_t width;
    std::string shown_again;
  };
  const std::string long_entry = std::string(80, 'x');  // with the prompt, two rows
  const RedrawCase cases[] = {
      {host::KeyKind::Continued, 80, "\r\x1b[J? abc\x1b[1D"},
      {host::KeyKind::ContinuedInPlace, 80, "\r\x1b[J? abc\x1b[1D"},
      {host::KeyKind::Resized, 80, ""},
      {host::KeyKind::Resized, 60, "\r\x1b[J? abc\x1b[1D"},
  };
  for (const RedrawCase& c : cases) {
    FakeConsoleIo io{false, false};
    Console console{io, testing::throw_run_ended};
    io.width = c.width;
    io.type("abc\x1d");  // and Left
    io.press(host::Key{c.happened});
    io.type("\r");
    EXPECT_EQ(console.prompt_line("? "), "abc");
    console.flush();
    EXPECT_EQ(testing::escaped(io.output),
              testing::escaped("? abc\x1b[1D" + c.shown_again + "\x1b[1C\r\n"))
        << static_cast<int>(c.happened) << " " << c.width;
  }
  // A two-row entry on a terminal now 60 columns wide, and no answer to
  // tell whether the terminal laid its lines out anew: back up as far as
  // either way puts the prompt (two rows), so that it never shows twice.
  FakeConsoleIo io{false, false};
  Console console{io, testing::throw_run_ended};
  io.width = 60;
  io.type(long_entry);
  io.press(host::Key{host::KeyKind::Resized});
  io.type("\r");
  EXPECT_EQ(console.prompt_line("? "), long_entry);
  console.flush();
  EXPECT_EQ(testing::escaped(io.output),
            testing::escaped("? " + long_entry.substr(0, 78) + "\r\nxx" + "\x1b[2A\r\x1b[J? " +
                             long_entry.substr(0, 78) + "\r\nxx\r\n"));
}

// A text, then a prompt on the same line: shown again, the prompt keeps its
// column, with blanks where the text stood.
TEST(Console, TheBlanksBeforeThePromptAreShownAgain) {
  for (host::KeyKind happened : {host::KeyKind::Continued, host::KeyKind::ContinuedInPlace}) {
    FakeConsoleIo io{false, false};
    Console console{io, testing::throw_run_ended};
    console.print_text("abc");
    io.type("x");
    io.press(host::Key{happened});
    io.type("\r");
    EXPECT_EQ(console.prompt_line("? "), "x");
    console.flush();
    EXPECT_EQ(testing::escaped(io.output), testing::escaped("abc? x\r\x1b[J   ? x\r\n"))
        << static_cast<int>(happened);
  }
}

// After a resize the cursor's column that the terminal reports tells
// whether it laid its lines out anew, and so where the prompt now begins;
// when the column fits both, what the terminal is known for decides; where
// nothing does, the redraw begins as high as either way puts the prompt.
TEST(Console, AResizeFindsThePromptWhereTheTerminalNowHasIt) {
  struct ResizeCase {
    const char* what;
    std::size_t entry_length;
    std::size_t from;
    std::size_t to;
    std::optional<host::CursorReport> report;
    bool rewraps;
    std::string moves;  // from the cursor to the prompt's first row
  };
  const ResizeCase cases[] = {
      {"80 to 40, laid out anew: the cursor now on the next row", 3, 80, 40,
       host::CursorReport{6, 8}, false, "\x1b[1A\r"},
      {"80 to 40, left standing: the cursor in the last column", 3, 80, 40,
       host::CursorReport{5, 39}, true, "\r"},
      {"80 to 40, no answer: as high as either way puts the prompt", 3, 80, 40, std::nullopt, false,
       "\x1b[1A\r"},
      {"40 to 80, no answer: as high as either way puts the prompt", 200, 40, 80, std::nullopt,
       true, "\x1b[6A\r"},
      {"80 to 40, 50 characters, a column that fits both: as high as either way", 50, 80, 40,
       host::CursorReport{6, 15}, false, "\x1b[2A\r"},

      {"40 to 80, 200 characters, a re-wrapping terminal", 200, 40, 80, host::CursorReport{8, 5},
       true, "\x1b[3A\r"},
      {"40 to 80, 200 characters, a terminal that leaves lines standing", 200, 40, 80,
       host::CursorReport{11, 5}, false, "\x1b[6A\r"},
      {"40 to 80, 200 characters, laid out anew near the top", 200, 40, 80,
       host::CursorReport{4, 5}, false, "\x1b[3A\r"},
  };
  for (const ResizeCase& c : cases) {
    FakeConsoleIo io{false, false};
    io.width = c.from;
    Console console{io, testing::throw_run_ended};
    io.type(std::string(c.entry_length, 'x'));
    io.press(host::Key{host::KeyKind::Resized});
    io.type("\r");
    io.width_after_resize = c.to;
    io.cursor = c.report;
    io.rewraps = c.rewraps;
    console.prompt_line(std::string(43, 'p') + ": ");
    const std::size_t redraw = io.output.find("\x1b[J");
    ASSERT_NE(redraw, std::string::npos) << c.what;
    const std::size_t moves = io.output.rfind(c.moves, redraw);
    EXPECT_EQ(moves + c.moves.size(), redraw)
        << c.what << ": " << testing::escaped(io.output.substr(0, redraw));
  }
}

TEST(Console, TheScreenWrapsAtColumn80) {
  FakeConsoleIo io{false, false};
  Console console{io, testing::throw_run_ended};
  // 80 characters and a line end: one screen line, no empty one.
  console.print_line(std::string(80, 'a'));
  console.print_line(std::string(81, 'b'));
  console.print_text(std::string(65, 'N'));
  console.print_line(" file created. ");
  console.print_text(std::string(66, 'N'));
  console.print_line(" file created. ");
  console.flush();
  EXPECT_EQ(io.output, std::string(80, 'a') + "\r\n" + std::string(80, 'b') + "\r\nb\r\n" +
                           std::string(65, 'N') + " file created. \r\n" + std::string(66, 'N') +
                           "\r\n file created. \r\n");
}

TEST(Console, UntrappedFailureReportsAndEndsWithStatus1) {
  for (bool redirected : {false, true}) {
    FakeConsoleIo io{redirected, redirected};
    Console console{io, testing::throw_run_ended};
    console.print_text("x");
    try {
      untrapped_failure_handler(console)(ErrorClass::DeviceIoError);
      FAIL() << "the run went on";
    } catch (const RunEnded& ended) {
      EXPECT_EQ(ended.status, 1);
    }
    EXPECT_EQ(io.log, redirected ? "x\r\nDevice I/O error in the not-found action\r\n"
                                 : "x\r\nDevice I/O error in the not-found action\r\n"
                                   "\r\nHit any key to return to system<pause><discard><key>\r\n");
  }
}

}  // namespace
}  // namespace kedra
