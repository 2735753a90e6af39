// KEDRAF run end to end: the real program, started with exactly the
// environment strings of each case, in a directory of the test's own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "apps/common/front_end.h"
#include "support/run_program.h"
#include "support/small_listing.h"
#include "support/standard_error.h"
#include "support/temp_dir.h"

namespace kedra::testing {
namespace {

const std::string kBanner = "\r\n \r\n" + std::string(kAuthorshipText) + "\r\n\r\n";
const std::string kRefused = kBanner + "Sorry, that name is not valid\r\n";
const std::string kCreated = kBanner + "\r\nTEMPFILE.KDR file created. \r\n\r\n\r\n\r\n";

// Each case means kListing to be read (support/small_listing.h), which
// gives kNamesFile. A file standing where a wrong derivation would look.
const std::string kDecoy = "1      DECOY       [    1A2B]  [0000000000FF]\r\n";
const std::string kDecoyNamesFile =
    "$NETWORK\r\n00-00-00-00-00-FF                         DECOY\r\n" + kTrailer;

constexpr char kNamesFileName[] = "TEMPFILE.KDR";

// The working directory in DOS form, C:\TMP\KD123456, for absolute names;
// a host path with a drive of its own (Windows) keeps it.
std::string dos_form(const std::string& host_path) {
  std::string dos = host_path.size() > 1 && host_path[1] == ':' ? "" : "C:";
  for (char c : host_path) {
    if (c == '/' || c == '\\') {
      dos += '\\';
    } else {
      dos += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
  }
  return dos;
}

// Every "%D" of `text` stands for the working directory in DOS form.
std::string with_directory(std::string text, const std::string& dos_directory) {
  for (std::size_t at = text.find("%D"); at != std::string::npos; at = text.find("%D", at)) {
    text.replace(at, 2, dos_directory);
    at += dos_directory.size();
  }
  return text;
}

std::set<std::string> entries_of(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

ProgramRun run_kedraf_in(const TempDir& dir, std::vector<std::string> environment) {
  ProgramInput input;
  input.environment = std::move(environment);
  input.no_input = true;
  input.working_directory = dir.path();
  return run_program(built_program("kedraf"), input);
}

struct Case {
  std::string name;
  std::vector<std::string> environment;  // "%D": the working directory in DOS form
  std::vector<std::pair<std::string, std::string>> files;  // host names in the directory
  std::vector<std::string> directories;
  bool converts;  // false: refused, no names file
  // Standard error, byte for byte; "%P" stands for the working directory as
  // the host names it, "%D" in DOS form.
  std::string errors = {};
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

std::vector<std::string> fillers(int count) {
  std::vector<std::string> strings;
  for (int i = 1; i <= count; ++i) strings.push_back("VAR" + std::to_string(i) + "=LIST.TXT");
  return strings;
}

std::vector<std::string> then(std::vector<std::string> strings, const std::string& last) {
  strings.push_back(last);
  return strings;
}

// A hidden string of a drive's current directory ("=C:=C:\DATA", which
// Windows keeps at the front of the block), `count` fillers after it.
std::vector<std::string> after_hidden_string(int count) {
  std::vector<std::string> strings = fillers(count);
  strings.insert(strings.begin(), "=C:=C:\\DATA");
  return strings;
}

// What standard error says when no string gives TEMPFILE.
const std::string kNotSet = "kedraf: TEMPFILE is not set\n";
const std::string kNotSearched =
    "kedraf: TEMPFILE is not among the first 255 environment strings, the only ones looked at\n";

std::vector<Case> cases() {
  // The worked derivations: the file the derived name gives holds kListing;
  // the file the value itself names, or another near miss, holds kDecoy.
  std::vector<Case> table = {
      {"DriveAndExtension",
       {"TEMPFILE=%D\\DATA\\LIST.TXT"},
       {{"DATA/LIST", kListing}, {"DATA/LIST.TXT", kDecoy}},
       {},
       true},
      {"NoExtension", {"TEMPFILE=%D\\DATA\\LIST"}, {{"DATA/LIST", kListing}}, {}, true},
      {"PointInDirectoryOnly",
       {"TEMPFILE=%D\\OLD.DIR\\LIST"},
       {{"OLD", kListing}, {"OLD.DIR/LIST", kDecoy}},
       {},
       true},
      {"PointInDirectoryAndName",
       {"TEMPFILE=%D\\OLD.DIR\\LIST.TXT"},
       {{"OLD.DIR/LIST", kListing}, {"OLD.DIR/LIST.TXT", kDecoy}, {"OLD", kDecoy}},
       {},
       true},
      {"TwoPoints", {"TEMPFILE=A.B.C"}, {{"A.B", kListing}, {"A", kDecoy}}, {}, true},
      {"TrailingPoint", {"TEMPFILE=LIST."}, {{"LIST", kListing}}, {}, true},
      {"OnlyPointInColumn1", {"TEMPFILE=.TXT"}, {{".TXT", kListing}}, {}, true},
      {"LongerVariableName",
       {"TEMPFILE2=%D\\B.TXT"},
       {{"B", kDecoy}, {"B.TXT", kDecoy}},
       {},
       false,
       "kedraf: =%D\\B: the character = may not stand in a file name (the name comes from "
       "TEMPFILE2=%D\\B.TXT, the first environment string that begins with TEMPFILE; its "
       "extension is removed)\n"},
      {"EmptyValue", {"TEMPFILE="}, {{"LIST", kListing}}, {}, false, "kedraf: TEMPFILE is empty\n"},
      {"NameAloneWithoutEquals",
       {"TEMPFILE"},
       {},
       {},
       false,
       "kedraf: the environment string TEMPFILE gives no listing name\n"},
      {"Absent",
       {"PATH=/usr/bin:/bin", "TEMPFIL=LIST.TXT", "XTEMPFILE=LIST.TXT", "HOME=/root"},
       {{"LIST", kListing}},
       {},
       false,
       kNotSet},
      {"EmptyEnvironment", {}, {{"LIST", kListing}}, {}, false, kNotSet},
      {"SmallLetters", {"tempfile=LIST.TXT"}, {{"LIST", kListing}}, {}, false, kNotSet},
      {"LedByABlank", {" TEMPFILE=LIST.TXT"}, {{"LIST", kListing}}, {}, false, kNotSet},
      // The first match in stored order wins; its "=" makes no valid name.
      {"Tempfile2StoredFirst",
       {"TEMPFILE2=B.TXT", "TEMPFILE=LIST.TXT"},
       {{"LIST", kListing}, {"B", kDecoy}},
       {},
       false,
       "kedraf: =B: the character = may not stand in a file name (the name comes from "
       "TEMPFILE2=B.TXT, the first environment string that begins with TEMPFILE; its extension "
       "is removed)\n"},
      {"Tempfile2StoredAfter",
       {"TEMPFILE=LIST.TXT", "TEMPFILE2=B.TXT"},
       {{"LIST", kListing}, {"B", kDecoy}},
       {},
       true},
      {"MatchAs255thString",
       then(fillers(254), "TEMPFILE=LIST.TXT"),
       {{"LIST", kListing}},
       {},
       true},
      {"MatchAs256thString",
       then(fillers(255), "TEMPFILE=LIST.TXT"),
       {{"LIST", kListing}},
       {},
       false,
       kNotSearched},
      // Hidden strings count toward the 255 as any other.
      {"MatchAs255thAfterAHiddenString",
       then(after_hidden_string(253), "TEMPFILE=LIST.TXT"),
       {{"LIST", kListing}},
       {},
       true},
      {"MatchAs256thAfterAHiddenString",
       then(after_hidden_string(254), "TEMPFILE=LIST.TXT"),
       {{"LIST", kListing}},
       {},
       false,
       kNotSearched},
      {"OnlyTheFileWithTheExtension",
       {"TEMPFILE=LIST.TXT"},
       {{"LIST.TXT", kListing}},
       {},
       false,
       "kedraf: %P/LIST: No such file or directory (TEMPFILE is LIST.TXT; its extension is "
       "removed)\n"},
      {"ListingInMixedCaseOnTheHost", {"TEMPFILE=list.txt"}, {{"LiSt", kListing}}, {}, true},
      {"AbsoluteNameInSmallLetters",
       {"TEMPFILE=%D\\data\\list.txt"},
       {{"Data/list", kListing}},
       {},
       true},
      {"DirectoryAsTheListing",
       {"TEMPFILE=SUB.TXT"},
       {},
       {"SUB"},
       false,
       "kedraf: %P/SUB: Is a directory (TEMPFILE is SUB.TXT; its extension is removed)\n"},
      {"MissingDirectory",
       {"TEMPFILE=NODIR\\LIST.TXT"},
       {{"LIST", kListing}},
       {},
       false,
       "kedraf: %P/NODIR: No such file or directory (TEMPFILE is NODIR\\LIST.TXT; its extension "
       "is removed)\n"},
      {"ForbiddenCharacter",
       {"TEMPFILE=LI+ST.TXT"},
       {{"LI+ST", kListing}},
       {},
       false,
       "kedraf: LI+ST: the character + may not stand in a file name (TEMPFILE is LI+ST.TXT; its "
       "extension is removed)\n"},
  };
  return table;
}

// The cases whose outcome hangs on the order the strings are stored in.
const std::set<std::string> kStoredOrderCases = {
    "Tempfile2StoredFirst", "Tempfile2StoredAfter",           "MatchAs255thString",
    "MatchAs256thString",   "MatchAs255thAfterAHiddenString", "MatchAs256thAfterAHiddenString"};

class KedrafEnvironment : public ::testing::TestWithParam<Case> {};

TEST_P(KedrafEnvironment, ConvertsTheDerivedListingOrRefuses) {
  const Case& c = GetParam();
  if (!program_emulator().empty() && kStoredOrderCases.count(c.name) != 0) {
    GTEST_SKIP() << "the emulator (" << program_emulator()
                 << ") hands the program its environment in reverse order: the stored order is "
                    "tested where the programs run natively";
  }
  TempDir dir;
  std::set<std::string> before;
  for (const auto& [name, content] : c.files) {
    dir.write(name, content);
    before.insert(name.substr(0, name.find('/')));
  }
  for (const std::string& name : c.directories) {
    dir.make_dir(name);
    before.insert(name);
  }
  std::vector<std::string> environment;
  for (const std::string& s : c.environment) {
    environment.push_back(with_directory(s, dos_form(dir.path())));
  }

  ProgramRun run = run_kedraf_in(dir, environment);

  EXPECT_EQ(run.output, c.converts ? kCreated : kRefused);
  // qemu's user mode hands on no environment string without an equals sign:
  // the program is refused as it is without it, and says so.
  const bool string_dropped = !program_emulator().empty() && c.name == "NameAloneWithoutEquals";
  expect_standard_error(run.errors,
                        string_dropped ? kNotSet : with_directory(c.errors, dos_form(dir.path())),
                        std::filesystem::canonical(dir.path()).string());
  EXPECT_EQ(run.exit_status, c.converts ? 0 : 1);
  std::set<std::string> after = before;
  if (c.converts) {
    after.insert(kNamesFileName);
    EXPECT_EQ(dir.read(kNamesFileName), kNamesFile);
  }
  EXPECT_EQ(entries_of(dir.path()), after);
}

INSTANTIATE_TEST_SUITE_P(Cases, KedrafEnvironment, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

TEST(KedrafRun, ReadOnlyNamesFileStaysUnchangedAndTheRunFails) {
  TempDir dir;
  dir.write("LIST", kListing);
  const std::string old_content = "old names\r\n";
  const std::string names_file = dir.write(kNamesFileName, old_content);
  ASSERT_EQ(::chmod(names_file.c_str(), 0444), 0);

  ProgramRun run = run_kedraf_in(dir, {"TEMPFILE=LIST.TXT"});

  EXPECT_EQ(run.output,
            kBanner + "\r\nTEMPFILE.KDR file not created: Path/File access error\r\n\r\n\r\n\r\n");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(dir.read(kNamesFileName), old_content);
  EXPECT_EQ(entries_of(dir.path()), (std::set<std::string>{"LIST", kNamesFileName}));
}

TEST(KedrafRun, SecondRunReplacesTheFirstNamesFile) {
  TempDir dir;
  dir.write("LIST", kListing);
  ProgramRun first = run_kedraf_in(dir, {"TEMPFILE=LIST.TXT"});
  ASSERT_EQ(first.exit_status, 0) << first.output;
  ASSERT_EQ(dir.read(kNamesFileName), kNamesFile);

  dir.write("LIST", kDecoy);
  ProgramRun second = run_kedraf_in(dir, {"TEMPFILE=LIST.TXT"});

  EXPECT_EQ(second.output, kCreated);
  EXPECT_EQ(second.exit_status, 0);
  EXPECT_EQ(dir.read(kNamesFileName), kDecoyNamesFile);
  EXPECT_EQ(entries_of(dir.path()), (std::set<std::string>{"LIST", kNamesFileName}));
}

TEST(KedrafRun, AddressFieldFollowsTheSecondBracketOfTheRecord) {
  // The "[" in column 3 is the record's first bracket, so the address field
  // is taken after the "[" of the network field.
  TempDir dir;
  dir.write("LIST",
            "Conn   Name        Network     Node address\r\n"
            "12[A]  LAB2        [    0001]  [  00C0A1B2C3]\r\n"
            "3      FRONTDESK   [    1A2B]  [    1B2C3D4E]\r\n");

  ProgramRun run = run_kedraf_in(dir, {"TEMPFILE=LIST.TXT"});

  EXPECT_EQ(run.output, kCreated);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(dir.read(kNamesFileName),
            "$NETWORK\r\n"
            "00-00-00-00-00-0[                         LAB2\r\n"
            "00-00-1B-2C-3D-4E                         FRONTDESK\r\n" +
                kTrailer);
}

}  // namespace
}  // namespace kedra::testing
