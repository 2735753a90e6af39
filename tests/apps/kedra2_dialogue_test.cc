// KEDRA2 run as a user runs it with redirected keyboard input and console
// output: the whole dialogue compared byte for byte, the exit status and
// the files left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "apps/kedra2/contact_block.h"
#include "support/run_program.h"
#include "support/standard_error.h"
#include "support/temp_dir.h"

namespace kedra::testing {
namespace {

// The listing every dialogue starts from. The "[" in the leading number of
// the second record is passed over by KEDRA2's bracket search.
constexpr std::string_view kListing =
    "Stations on SERVER1\r\n"
    "\r\n"
    "1      FRONTDESK   [    1A2B]  [    1B2C3D4E]\r\n"
    "2[     LAB2        [    1A2B]  [  00C0A1B2C3]\r\n";

const std::string kBanner = "\r\n \r\n KEDRA v2.1 - station names for the LAN analyser\r\n\r\n";

std::string listing_prompt(std::string_view entry) {
  return "Please enter DRIVE:PATH\\NAME for input file: " + std::string(entry) + "\r\n \r\n";
}
std::string destination_prompt(std::string_view entry) {
  return "Now enter the destination DRIVE:PATH\\NAME: " + std::string(entry) + "\r\n \r\n";
}
const std::string kNotValid = "Sorry, that name is not valid\r\n";
const std::string kTryAgain = "Sorry, try again\r\n\r\n";
const std::string kRedo = "\r\nRedo from start\r\n";

// Everything from the empty line before the closing line to the end;
// `closing` is the closing line with its line ends. The contact block is the
// one this build was configured with.
std::string closing_text(std::string_view closing) {
  std::string text = "\r\n" + std::string(closing) + "\r\n\r\n \r\n";
  for (std::string_view line : kContactBlock) text += std::string(line) + "\r\n";
  return text + " \r\n";
}

// Seven directories of eight small letters, made below the working
// directory, and a file name: a destination of exactly `length` characters
// (64 to 71).
std::string long_destination(const TempDir& dir, std::size_t length) {
  std::string folder;
  for (char c = 'a'; c < 'h'; ++c) folder += std::string(8, c) + "/";
  dir.make_dir(folder);
  std::string name = folder + std::string(length - folder.size(), 'z');
  for (char& c : name) c = c == '/' ? '\\' : c;
  return name;
}

// Where the names file of such a destination is: the directories as they
// are, the new file in capitals.
std::string host_path(std::string_view destination) {
  std::string path(destination);
  for (char& c : path) c = c == '\\' ? '/' : c;
  std::size_t file = path.rfind('/') + 1;
  for (std::size_t i = file; i < path.size(); ++i) path[i] = static_cast<char>(path[i] - 'a' + 'A');
  return path;
}

struct Dialogue {
  std::string name;
  std::string input;     // the keyboard input, byte for byte
  std::string expected;  // the console output, byte for byte
  int exit_status;
  // The files of the working directory after the run, by host name.
  std::set<std::string> files;
  std::string names_file;  // the one that must hold the names; empty: none
  // Standard error, byte for byte; "%P" stands for the working directory.
  std::string errors = {};
};

void PrintTo(const Dialogue& d, std::ostream* out) {
  *out << d.name;
}

std::set<std::string> files_in(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.insert(entry.path().filename().string());
  return names;
}

class Kedra2Dialogue : public ::testing::TestWithParam<Dialogue> {};

TEST_P(Kedra2Dialogue, ShowsEveryTextAndWritesOnlyWhatItReports) {
  const Dialogue& d = GetParam();
  TempDir dir;
  dir.write("list.txt", kListing);
  dir.make_dir("sub");
  ProgramRun run = run_program(built_program("kedra2"), {{}, d.input, false, dir.path()});
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.output, d.expected);
  EXPECT_EQ(run.exit_status, d.exit_status) << run.errors;
  expect_standard_error(run.errors, d.errors, std::filesystem::canonical(dir.path()).string());
  EXPECT_EQ(files_in(dir), d.files);
  if (!d.names_file.empty()) {
    std::string names = dir.read(d.names_file);
    EXPECT_EQ(names.substr(0, 10), "$NETWORK\r\n");
    EXPECT_NE(names.find("00-00-1B-2C-3D-4E"), std::string::npos) << names;
    EXPECT_NE(names.find("00-C0-A1-B2-C3"), std::string::npos) << names;
    EXPECT_EQ(names.find("Stations"), std::string::npos) << names;
  }
}

const std::set<std::string> kUntouched = {"list.txt", "sub"};
const std::set<std::string> kWithOut = {"list.txt", "sub", "OUT.KDR"};

// What standard error says when the keyboard input ends at a prompt.
const std::string kAnswersEndedAtListing =
    "kedra2: the answers on standard input ended before the carriage return of the listing's "
    "name (a line feed alone does not end an answer)\n";
const std::string kAnswersEndedAtDestination =
    "kedra2: the answers on standard input ended before the carriage return of the "
    "destination's name (a line feed alone does not end an answer)\n";

INSTANTIATE_TEST_SUITE_P(
    Redirected, Kedra2Dialogue,
    ::testing::Values(
        Dialogue{"OrdinaryRun", "list.txt\r\nout.kdr\r\n",
                 kBanner + listing_prompt("list.txt") + destination_prompt("out.kdr") +
                     closing_text("OUT.KDR file created. \r\n"),
                 0, kWithOut, "OUT.KDR"},
        Dialogue{"MissingListingThenEmptyThenGood", "nothere.txt\r\n\r\nlist.txt\r\nout.kdr\r\n",
                 kBanner + listing_prompt("nothere.txt") + kNotValid + listing_prompt("") +
                     kNotValid + listing_prompt("list.txt") + destination_prompt("out.kdr") +
                     closing_text("OUT.KDR file created. \r\n"),
                 0, kWithOut, "OUT.KDR",
                 "kedra2: %P/NOTHERE.TXT: No such file or directory\n"
                 "kedra2: the name is empty\n"},
        // Names that cannot be opened for other reasons are refused alike.
        Dialogue{"DirectoryBadNameAndMissingFolderRefused",
                 "sub\r\nli*t.txt\r\nnodir\\list.txt\r\nlist.txt\r\nout.kdr\r\n",
                 kBanner + listing_prompt("sub") + kNotValid + listing_prompt("li*t.txt") +
                     kNotValid + listing_prompt("nodir\\list.txt") + kNotValid +
                     listing_prompt("list.txt") + destination_prompt("out.kdr") +
                     closing_text("OUT.KDR file created. \r\n"),
                 0, kWithOut, "OUT.KDR",
                 "kedra2: %P/sub: Is a directory\n"
                 "kedra2: li*t.txt: the character * may not stand in a file name\n"
                 "kedra2: %P/NODIR: No such file or directory\n"},
        Dialogue{"EmptyDestination", "list.txt\r\n   \r\nout.kdr\r\n",
                 kBanner + listing_prompt("list.txt") + destination_prompt("   ") + kTryAgain +
                     destination_prompt("out.kdr") + closing_text("OUT.KDR file created. \r\n"),
                 0, kWithOut, "OUT.KDR"},
        Dialogue{"RedoFromStartAtBothPrompts",
                 "list.txt,x\r\nlist.txt\r\n\"out\" x\r\nout.kdr,\r\nout.kdr\r\n",
                 kBanner + "Please enter DRIVE:PATH\\NAME for input file: list.txt,x\r\n" + kRedo +
                     listing_prompt("list.txt") +
                     "Now enter the destination DRIVE:PATH\\NAME: \"out\" x\r\n" + kRedo +
                     "Now enter the destination DRIVE:PATH\\NAME: out.kdr,\r\n" + kRedo +
                     destination_prompt("out.kdr") + closing_text("OUT.KDR file created. \r\n"),
                 0, kWithOut, "OUT.KDR"},
        Dialogue{"QuotedAndBlankPaddedEntries", "   list.txt   \r\n  \"out.kdr\"  \r\n",
                 kBanner + listing_prompt("   list.txt   ") +
                     destination_prompt("  \"out.kdr\"  ") +
                     closing_text("OUT.KDR file created. \r\n"),
                 0, kWithOut, "OUT.KDR"},
        // Only a-z become capitals in the report; the file is made under
        // the same capitals.
        Dialogue{"DestinationInSmallLetters", "list.txt\r\nsub\\news-1.kdr\r\n",
                 kBanner + listing_prompt("list.txt") + destination_prompt("sub\\news-1.kdr") +
                     closing_text("SUB\\NEWS-1.KDR file created. \r\n"),
                 0, kUntouched, "sub/NEWS-1.KDR"},
        // A byte above 127 is shown as typed; no name may hold it.
        Dialogue{"DestinationWithByteAbove127", "list.txt\r\nn\xE9ws.kdr\r\n",
                 kBanner + listing_prompt("list.txt") + destination_prompt("n\xE9ws.kdr") +
                     closing_text("N\xE9WS.KDR file not created: Bad file name\r\n"),
                 1, kUntouched, "",
                 "kedra2: n\xE9ws.kdr: the byte E9h may not stand in a file name\n"},
        // The listing is read and closed before the names file replaces it.
        Dialogue{"DestinationIsTheListing", "list.txt\r\nLIST.TXT\r\n",
                 kBanner + listing_prompt("list.txt") + destination_prompt("LIST.TXT") +
                     closing_text("LIST.TXT file created. \r\n"),
                 0, kUntouched, "list.txt"},
        Dialogue{"DestinationInMissingDirectory", "list.txt\r\nnodir\\out.kdr\r\n",
                 kBanner + listing_prompt("list.txt") + destination_prompt("nodir\\out.kdr") +
                     closing_text("NODIR\\OUT.KDR file not created: Path not found\r\n"),
                 1, kUntouched, "", "kedra2: %P/NODIR: No such file or directory\n"},
        Dialogue{"InputEndsAtListingPrompt", "list.t",
                 kBanner + "Please enter DRIVE:PATH\\NAME for input file: ", 1, kUntouched, "",
                 kAnswersEndedAtListing},
        Dialogue{"NoInputAtAll", "", kBanner + "Please enter DRIVE:PATH\\NAME for input file: ", 1,
                 kUntouched, "", kAnswersEndedAtListing},
        Dialogue{
            "InputEndsAtDestinationPrompt", "list.txt\r\nout.kdr",
            kBanner + listing_prompt("list.txt") + "Now enter the destination DRIVE:PATH\\NAME: ",
            1, kUntouched, "", kAnswersEndedAtDestination},
        Dialogue{"InputEndsAfterRefusedDestination", "list.txt\r\n\r\n",
                 kBanner + listing_prompt("list.txt") + destination_prompt("") + kTryAgain +
                     "Now enter the destination DRIVE:PATH\\NAME: ",
                 1, kUntouched, "", kAnswersEndedAtDestination},
        // Keys after Ctrl-C are never taken.
        Dialogue{"CtrlCAtListingPrompt", "lis\x03t.txt\r\nout.kdr\r\n",
                 kBanner + "Please enter DRIVE:PATH\\NAME for input file: lis*Break*", 0,
                 kUntouched, ""},
        Dialogue{"CtrlCAtDestinationPrompt", "list.txt\r\nou\x03t.kdr\r\n",
                 kBanner + listing_prompt("list.txt") +
                     "Now enter the destination DRIVE:PATH\\NAME: ou*Break*",
                 0, kUntouched, ""}),
    [](const ::testing::TestParamInfo<Dialogue>& info) { return info.param.name; });

// The closing line is 80 characters at most: with a name of 65 the report
// stays on its line, with 66 it begins the next one.
TEST(Kedra2Closing, LongDestinationNamesBreakTheLineOnlyWhenTheReportDoesNotFit) {
  for (std::size_t length : {65u, 66u}) {
    SCOPED_TRACE(length);
    TempDir dir;
    dir.write("list.txt", kListing);
    std::string destination = long_destination(dir, length);
    ASSERT_EQ(destination.size(), length);
    ProgramRun run = run_program(built_program("kedra2"),
                                 {{}, "list.txt\r\n" + destination + "\r\n", false, dir.path()});
    std::string shown = destination;
    for (char& c : shown) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    std::string closing = shown + (length == 65 ? "" : "\r\n") + " file created. \r\n";
    EXPECT_EQ(run.output, kBanner + listing_prompt("list.txt") + destination_prompt(destination) +
                              closing_text(closing));
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(dir.read(host_path(destination)).substr(0, 10), "$NETWORK\r\n");
  }
}

}  // namespace
}  // namespace kedra::testing
