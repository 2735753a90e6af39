// What standard error says of a run, end to end: both programs run on real
// files with the mistakes a new user makes, one row each. Every row also
// holds the console's bytes, the exit status and the names file that the
// run gives without a word on standard error, so that a row shows both what
// is told and that nothing else of the run changes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "apps/kedra2/contact_block.h"
#include "support/console_texts.h"
#include "support/run_program.h"
#include "support/small_listing.h"
#include "support/temp_dir.h"

namespace kedra::testing {
namespace {

// KEDRA2's console: the prompts with their entries, and the closing text.
const std::string kListingPrompt = "Please enter DRIVE:PATH\\NAME for input file: ";
const std::string kDestinationPrompt = "Now enter the destination DRIVE:PATH\\NAME: ";
std::string answered(std::string_view prompt, std::string_view entry) {
  return std::string(prompt) + std::string(entry) + "\r\n \r\n";
}
std::string kedra2_closing(std::string_view closing) {
  std::string text = "\r\n" + std::string(closing) + "\r\n\r\n\r\n \r\n";
  for (std::string_view line : kContactBlock) text += std::string(line) + "\r\n";
  return text + " \r\n";
}
// A dialogue that names the listing STATIONS and the destination OUT.KDR.
std::string stations_to_out(std::string_view closing) {
  return kBanner + answered(kListingPrompt, "STATIONS") + answered(kDestinationPrompt, "OUT.KDR") +
         kedra2_closing("OUT.KDR file " + std::string(closing));
}

const std::string kEmptyNamesFile = "$NETWORK\r\n" + kTrailer;

// The listing as a Unix tool writes it: line feeds alone.
std::string with_unix_line_ends(std::string text) {
  std::erase(text, '\r');
  return text;
}

// Two stations appended with echo: each ends with a line feed alone, so the
// second is read as part of the first and lost.
const std::string kAppended = kListing +
                              "3      ANNEX       [    1A2B]  [    0000AAAA]\n"
                              "4      STORE       [    1A2B]  [    0000BBBB]\n";
const std::string kAppendedNamesFile =
    "$NETWORK\r\n"
    "00-00-1B-2C-3D-4E                         FRONTDESK\r\n"
    "00-00-C0-A1-B2-C3                         LAB2\r\n"
    "00-00-00-00-AA-AA                         ANNEX\r\n" +
    kTrailer;

// 1200 stations, of which the table holds the first 1000.
std::string many_stations(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "1      SAME        [    1A2B]  [    1B2C3D4E]\r\n";
  return text;
}
std::string names_of_many(int count) {
  std::string text = "$NETWORK\r\n";
  for (int i = 0; i < count; ++i) text += "00-00-1B-2C-3D-4E                         SAME\r\n";
  return text + kTrailer;
}

// The sample's trailer line, and a record with one bracket only.
const std::string kWithTrailer = kListing +
                                 "3      ANNEX       [    1A2B]\r\n"
                                 "End of list: 3 stations in 1 network.\r\n";

const std::string kWithTrailerNamesFile =
    "$NETWORK\r\n"
    "00-00-1B-2C-3D-4E                         FRONTDESK\r\n"
    "00-00-C0-A1-B2-C3                         LAB2\r\n"
    "00-00-00-0A-NN-EX                         ANNEX\r\n"
    "00-00-00-0l-is-t:                         list: 3 stat\r\n" +
    kTrailer;

// The name KEDRAF writes and KEDRA2 is told to write.
constexpr char kTempfileKdr[] = "TEMPFILE.KDR";

struct Row {
  std::string name;
  std::string program;                                     // "kedraf" or "kedra2"
  std::vector<std::string> environment;                    // KEDRAF's
  std::string answers;                                     // KEDRA2's standard input
  std::vector<std::pair<std::string, std::string>> files;  // below the test's directory
  std::vector<std::string> directories;
  // What the run gives without a word on standard error.
  std::string console;
  int exit_status;
  std::string names_file;  // the file that must hold `names`; empty: none is made
  std::string names;
  // Standard error: "%P" is the working directory as the host names it,
  // "%D" in DOS form, "%N" the length of "%D" and `past_directory` more.
  std::string errors;
  // Where the program runs, below the test's directory; empty: there.
  std::string working_directory = {};
  std::size_t past_directory = 0;
  // A directory of the test's made read-only, and the run without the
  // superuser's right to write anyway.
  std::string read_only = {};
  // A file that the test holds a lock on while the program runs.
  std::string locked = {};
};

void PrintTo(const Row& row, std::ostream* out) {
  *out << row.name;
}

std::string dos_form(const std::string& host_path) {
  std::string dos = "C:";
  for (char c : host_path) dos += c == '/' ? '\\' : (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
  return dos;
}

void replace_all(std::string& text, std::string_view mark, const std::string& by) {
  for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
    text.replace(at, mark.size(), by);
    at += by.size();
  }
}

// A working directory deep enough that no name in it is short enough.
const std::string kDeep = "deep/" + std::string(60, 'a') + "/" + std::string(60, 'b');

const std::string kNotSet = "kedraf: TEMPFILE is not set\n";
const std::string kLineFeedsInListing =
    " line feeds without a carriage return before them (Unix line ends): a line that ends so is "
    "read as one with the next, and its station may be lost; convert the file with: unix2dos "
    "%P/STATIONS\n";
const std::string kTooLong =
    ": its full name %D\\STATIONS is %N characters long, the current directory counted; a name "
    "may have 129 at most\n";
const std::string kTrailerRecords =
    ": 2 records of the converted range gave no node address from square brackets (their "
    "entries hold other text): records 6 and 7\n";

std::vector<Row> rows() {
  return {
      // The five causes that the console reports alike.
      {"TempfileUnset",
       "kedraf",
       {},
       "",
       {{"STATIONS", kListing}},
       {},
       kRefused,
       1,
       "",
       "",
       kNotSet},
      {"ListingMissing",
       "kedraf",
       {"TEMPFILE=STATIONS"},
       "",
       {},
       {},
       kRefused,
       1,
       "",
       "",
       "kedraf: %P/STATIONS: No such file or directory\n"},
      {"OnlyTheFileWithTheExtension",
       "kedraf",
       {"TEMPFILE=STATIONS.LST"},
       "",
       {{"STATIONS.LST", kListing}},
       {},
       kRefused,
       1,
       "",
       "",
       "kedraf: %P/STATIONS: No such file or directory (TEMPFILE is STATIONS.LST; its extension "
       "is removed)\n"},
      {"ListingIsADirectory",
       "kedraf",
       {"TEMPFILE=STATIONS"},
       "",
       {},
       {"STATIONS"},
       kRefused,
       1,
       "",
       "",
       "kedraf: %P/STATIONS: Is a directory\n"},
      {"NameTooLongFromADeepDirectory",
       "kedraf",
       {"TEMPFILE=STATIONS"},
       "",
       {{kDeep + "/STATIONS", kListing}},
       {},
       kRefused,
       1,
       "",
       "",
       "kedraf: STATIONS" + kTooLong,
       kDeep,
       9},
      {"Kedra2NameTooLongFromADeepDirectory",
       "kedra2",
       {},
       "STATIONS\r\n",
       {{kDeep + "/STATIONS", kListing}},
       {},
       kBanner + answered(kListingPrompt, "STATIONS") + "Sorry, that name is not valid\r\n" +
           kListingPrompt,
       1,
       "",
       "",
       "kedra2: STATIONS" + kTooLong +
           "kedra2: the answers on standard input ended before the carriage return of the "
           "listing's name (a line feed alone does not end an answer)\n",
       kDeep,
       9},
      {"Kedra2ListingMissingThenADirectoryThenAnotherDrive",
       "kedra2",
       {},
       "STATIONS\r\nsub\r\nD:STATIONS\r\nlist\r\nOUT.KDR\r\n",
       {{"LIST", kListing}},
       {"sub"},
       kBanner + answered(kListingPrompt, "STATIONS") + "Sorry, that name is not valid\r\n" +
           answered(kListingPrompt, "sub") + "Sorry, that name is not valid\r\n" +
           answered(kListingPrompt, "D:STATIONS") + "Sorry, that name is not valid\r\n" +
           answered(kListingPrompt, "list") + answered(kDestinationPrompt, "OUT.KDR") +
           kedra2_closing("OUT.KDR file created. "),
       0,
       "OUT.KDR",
       kNamesFile,
       "kedra2: %P/STATIONS: No such file or directory\n"
       "kedra2: %P/sub: Is a directory\n"
       "kedra2: D:STATIONS: there is no drive D: here; the one drive is C:, whose root is the "
       "root directory /\n"},

      // A destination that cannot be written.
      {"DestinationDirectoryReadOnly",
       "kedraf",
       {"TEMPFILE=STATIONS"},
       "",
       {{"ro/STATIONS", kListing}},
       {},
       kedraf_closing("not created: Path/File access error"),
       1,
       "",
       "",
       "kedraf: %P/TEMPFILE.KDR: Permission denied\n",
       "ro",
       0,
       "ro"},
      {"Kedra2DestinationDirectoryReadOnly",
       "kedra2",
       {},
       "STATIONS\r\nro\\OUT.KDR\r\n",
       {{"STATIONS", kListing}},
       {"ro"},
       kBanner + answered(kListingPrompt, "STATIONS") +
           answered(kDestinationPrompt, "ro\\OUT.KDR") +
           kedra2_closing("RO\\OUT.KDR file not created: Path/File access error"),
       1,
       "",
       "",
       "kedra2: %P/ro/OUT.KDR: Permission denied\n",
       "",
       0,
       "ro"},
      {"NamesFileLockedByAnotherProgram",
       "kedraf",
       {"TEMPFILE=STATIONS"},
       "",
       {{"STATIONS", kListing}, {kTempfileKdr, "old names\r\n"}},
       {},
       kedraf_closing("not created: Permission denied"),
       1,
       kTempfileKdr,
       "old names\r\n",
       "kedraf: %P/TEMPFILE.KDR: another program holds a lock on it\n",
       "",
       0,
       "",
       kTempfileKdr},

      // The listing's line ends.
      {"ListingWithUnixLineEnds",
       "kedraf",
       {"TEMPFILE=STATIONS"},
       "",
       {{"STATIONS", with_unix_line_ends(kListing)}},
       {},
       kedraf_closing("created. "),
       0,
       kTempfileKdr,
       kEmptyNamesFile,
       "kedraf: %P/STATIONS: 5" + kLineFeedsInListing},
      {"Kedra2ListingWithUnixLineEnds",
       "kedra2",
       {},
       "STATIONS\r\nOUT.KDR\r\n",
       {{"STATIONS", with_unix_line_ends(kListing)}},
       {},
       stations_to_out("created. "),
       0,
       "OUT.KDR",
       kEmptyNamesFile,
       "kedra2: %P/STATIONS: 5" + kLineFeedsInListing},
      {"StationsAppendedWithEcho",
       "kedraf",
       {"TEMPFILE=STATIONS"},
       "",
       {{"STATIONS", kAppended}},
       {},
       kedraf_closing("created. "),
       0,
       kTempfileKdr,
       kAppendedNamesFile,
       "kedraf: %P/STATIONS: 2" + kLineFeedsInListing},

      // The limit of 1000 records.
      {"MoreThan1000Records",
       "kedraf",
       {"TEMPFILE=STATIONS"},
       "",
       {{"STATIONS", many_stations(1200)}},
       {},
       kedraf_closing("created. "),
       0,
       kTempfileKdr,
       names_of_many(1000),
       "kedraf: %P/STATIONS: the listing has more than 1000 records; only the first 1000 were "
       "read\n"},
      {"Exactly1000Records",
       "kedraf",
       {"TEMPFILE=STATIONS"},
       "",
       {{"STATIONS", many_stations(1000)}},
       {},
       kedraf_closing("created. "),
       0,
       kTempfileKdr,
       names_of_many(1000),
       ""},

      // Records that give no address from brackets.
      {"TrailerAndOneBracketRecords",
       "kedraf",
       {"TEMPFILE=STATIONS"},
       "",
       {{"STATIONS", kWithTrailer}},
       {},
       kedraf_closing("created. "),
       0,
       kTempfileKdr,
       kWithTrailerNamesFile,
       "kedraf: %P/STATIONS" + kTrailerRecords},
      {"Kedra2TrailerAndOneBracketRecords",
       "kedra2",
       {},
       "STATIONS\r\nOUT.KDR\r\n",
       {{"STATIONS", kWithTrailer}},
       {},
       stations_to_out("created. "),
       0,
       "OUT.KDR",
       kWithTrailerNamesFile,
       "kedra2: %P/STATIONS" + kTrailerRecords},

      // Answers that end with line feeds.
      {"Kedra2AnswersWithLineFeeds",
       "kedra2",
       {},
       "STATIONS\nOUT.KDR\n",
       {{"STATIONS", kListing}},
       {},
       kBanner + kListingPrompt,
       1,
       "",
       "",
       "kedra2: the answers on standard input ended before the carriage return of the listing's "
       "name (a line feed alone does not end an answer)\n"},

      // A clean run says nothing.
      {"CleanRun",
       "kedraf",
       {"TEMPFILE=STATIONS.LST"},
       "",
       {{"STATIONS", kListing}},
       {},
       kedraf_closing("created. "),
       0,
       kTempfileKdr,
       kNamesFile,
       ""},
      {"Kedra2CleanRun",
       "kedra2",
       {},
       "STATIONS\r\nOUT.KDR\r\n",
       {{"STATIONS", kListing}},
       {},
       stations_to_out("created. "),
       0,
       "OUT.KDR",
       kNamesFile,
       ""},
  };
}

// Holds a lock on a file for as long as it lives, as another program would.
class HeldLock {
 public:
  explicit HeldLock(const std::string& path) {
    if (path.empty()) return;
    fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_GE(fd_, 0) << path;
    EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0) << path;
  }
  ~HeldLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

 private:
  int fd_ = -1;
};

class StandardError : public ::testing::TestWithParam<Row> {};

TEST_P(StandardError, SaysWhatWentWrongAndChangesNothingElse) {
  const Row& row = GetParam();
  TempDir dir;
  for (const auto& [name, content] : row.files) dir.write(name, content);
  for (const std::string& name : row.directories) dir.make_dir(name);
  const std::string working =
      row.working_directory.empty() ? dir.path() : dir / row.working_directory;
  if (!row.read_only.empty()) dir.make_dir(row.read_only);
  const std::string read_only = row.read_only.empty() ? "" : dir / row.read_only;
  if (!read_only.empty()) {
    ASSERT_EQ(::chmod(read_only.c_str(), 0555), 0);
  }

  ProgramRun run;
  {
    HeldLock lock(row.locked.empty() ? "" : dir / row.locked);
    ProgramInput input;
    input.environment = row.environment;
    input.standard_input = row.answers;
    input.no_input = row.program == "kedraf";
    input.working_directory = working;
    input.without_file_override = !read_only.empty();
    run = run_program(built_program(row.program), input);
  }
  if (!read_only.empty()) ::chmod(read_only.c_str(), 0755);

  const std::string host_directory = std::filesystem::canonical(working).string();
  std::string errors = row.errors;
  replace_all(errors, "%P", host_directory);
  replace_all(errors, "%D", dos_form(host_directory));
  replace_all(errors, "%N", std::to_string(dos_form(host_directory).size() + row.past_directory));
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.errors, errors);
  EXPECT_EQ(run.output, row.console);
  EXPECT_EQ(run.exit_status, row.exit_status);
  if (!row.names_file.empty()) {
    EXPECT_EQ(dir.read(row.names_file), row.names);
  }
  for (const std::string& made : {std::string(kTempfileKdr), std::string("OUT.KDR")}) {
    if (made == row.names_file) continue;
    EXPECT_FALSE(std::filesystem::exists(working + "/" + made)) << made;
    EXPECT_FALSE(std::filesystem::exists(dir / made)) << made;
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, StandardError, ::testing::ValuesIn(rows()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kedra::testing
