// What standard error says on Windows: the same lines as on a POSIX host,
// the reasons for a file in the system's own words (FormatMessage) and the
// paths as Windows names them; the console's bytes, the exit status and the
// files stay what the run gives without them.
#include "support/standard_error.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/file_report.h"
#include "support/console_texts.h"
#include "support/run_program.h"
#include "support/small_listing.h"
#include "support/temp_dir.h"

namespace kedra::testing {
namespace {

// The directory as the program finds it: its full path in Windows form.
std::string windows_form(const std::string& path) {
  char buffer[MAX_PATH];
  const DWORD length = GetFullPathNameA(path.c_str(), sizeof buffer, buffer, nullptr);
  return length > 0 && length < sizeof buffer ? std::string(buffer, length) : path;
}

std::string words(DWORD error) {
  return host::host_error_words(error);
}

struct Row {
  std::string name;
  std::vector<std::string> environment;
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::string> directories;
  std::string read_only;  // a file given the read-only attribute
  std::string console;
  int exit_status;
  std::string errors;  // "%W": the working directory in Windows form
};

void PrintTo(const Row& row, std::ostream* out) {
  *out << row.name;
}

std::vector<Row> rows() {
  return {
      {"OnlyTheFileWithTheExtension",
       {"TEMPFILE=LIST.TXT"},
       {{"LIST.TXT", kListing}},
       {},
       "",
       kRefused,
       1,
       "kedraf: %W\\LIST: " + words(ERROR_FILE_NOT_FOUND) +
           " (TEMPFILE is LIST.TXT; its extension is removed)\n"},
      {"ListingIsADirectory",
       {"TEMPFILE=SUB"},
       {},
       {"SUB"},
       "",
       kRefused,
       1,
       "kedraf: %W\\SUB: " + words(ERROR_ACCESS_DENIED) + "\n"},
      {"MissingDirectory",
       {"TEMPFILE=NODIR\\LIST"},
       {},
       {},
       "",
       kRefused,
       1,
       "kedraf: %W\\NODIR\\LIST: " + words(ERROR_PATH_NOT_FOUND) + "\n"},
      {"TempfileUnset", {}, {}, {}, "", kRefused, 1, "kedraf: TEMPFILE is not set\n"},
      {"ReadOnlyNamesFile",
       {"TEMPFILE=LIST"},
       {{"LIST", kListing}, {"TEMPFILE.KDR", "old\r\n"}},
       {},
       "TEMPFILE.KDR",
       kedraf_closing("not created: Path/File access error"),
       1,
       "kedraf: %W\\TEMPFILE.KDR: the file has the read-only attribute\n"},
      {"CleanRun",
       {"TEMPFILE=LIST"},
       {{"LIST", kListing}},
       {},
       "",
       kedraf_closing("created. "),
       0,
       ""},
  };
}

class WindowsStandardError : public ::testing::TestWithParam<Row> {};

TEST_P(WindowsStandardError, SaysWhyInTheSystemsOwnWords) {
  const Row& row = GetParam();
  TempDir dir;
  for (const auto& [name, content] : row.files) dir.write(name, content);
  for (const std::string& name : row.directories) dir.make_dir(name);
  if (!row.read_only.empty()) {
    ASSERT_TRUE(SetFileAttributesA((dir / row.read_only).c_str(), FILE_ATTRIBUTE_READONLY));
  }
  ProgramInput input;
  input.environment = row.environment;
  input.no_input = true;
  input.working_directory = dir.path();
  const ProgramRun run = run_program(built_program("kedraf"), input);

  std::string expected = row.errors;
  const std::string directory = windows_form(dir.path());
  for (std::size_t at = expected.find("%W"); at != std::string::npos;
       at = expected.find("%W", at)) {
    expected.replace(at, 2, directory);
    at += directory.size();
  }
  EXPECT_EQ(lines_of(run.errors), lines_of(expected));
  EXPECT_EQ(run.output, row.console);
  EXPECT_EQ(run.exit_status, row.exit_status);
  if (row.exit_status != 0 && row.read_only.empty()) {
    EXPECT_FALSE(std::filesystem::exists(dir / "TEMPFILE.KDR"));
  }
  if (!row.read_only.empty()) {
    EXPECT_EQ(dir.read(row.read_only), "old\r\n");
  }
  if (row.exit_status == 0) {
    EXPECT_EQ(dir.read("TEMPFILE.KDR"), kNamesFile);
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, WindowsStandardError, ::testing::ValuesIn(rows()),
                         [](const auto& info) { return info.param.name; });

// Standard output a pipe whose reader has gone: every console write is
// refused, the names file is still made, and standard error says once, at
// the end, that console output was lost, in the system's own words.
TEST(WindowsConsoleStreams, ARefusedConsoleWriteIsSaidOnceOnStandardError) {
  TempDir dir;
  dir.write("LIST", kListing);
  ProgramInput input;
  input.environment = {"TEMPFILE=LIST"};
  input.no_input = true;
  input.working_directory = dir.path();
  input.output_reader_gone = true;
  const ProgramRun run = run_program(built_program("kedraf"), input);
  EXPECT_EQ(
      lines_of(run.errors),
      lines_of("kedraf: console output was lost: standard output: " + words(ERROR_NO_DATA) + "\n"));
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(dir.read("TEMPFILE.KDR"), kNamesFile);
}

}  // namespace
}  // namespace kedra::testing
