// --help and --version, each only as the one and only argument, answer on
// standard output with exit status 0 and start no run: no banner, no file
// touched. Any other command line is ignored and the run goes ahead.
#include "apps/common/command_line.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "apps/common/front_end.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace kedra::testing {
namespace {

const std::string kListing = "1      FRONTDESK   [    1A2B]  [    1B2C3D4E]\r\n";

// Standard output in text mode: Windows ends its lines with CR LF.
std::string as_written(std::string text) {
#ifdef _WIN32
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
    text.insert(at, 1, '\r');
#endif
  return text;
}

struct Case {
  std::string program;
  std::vector<std::string> arguments;
  bool answers;  // false: ignored, the run goes ahead
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.program;
  for (const std::string& a : c.arguments) *out << " '" << a << "'";
}

Program program_of(const Case& c) {
  return c.program == "kedra2" ? Program::Kedra2 : Program::Kedraf;
}

// The texts expected, word for word. The release's facts are the build's
// own (its version, LICENSE's copyright line, the bug-report address set
// when configuring); the rest is written out here. Each host says how
// kedraf gets its TEMPFILE, and where the whole story is, in its own terms.
#ifdef _WIN32
const std::string kKedrafUsageLines =
    "Usage: set TEMPFILE=NAME.EXT        (cmd.exe)\n"
    "       $env:TEMPFILE = \"NAME.EXT\"   (PowerShell)\n"
    "       kedraf\n";
const std::string kTypedAt = "the console";
std::string manual_of(const std::string&) {
  return "README.txt, which comes with the programs,";
}
#else
const std::string kKedrafUsageLines = "Usage: TEMPFILE=NAME.EXT kedraf\n";
const std::string kTypedAt = "a terminal";
std::string manual_of(const std::string& program) {
  return "man " + program;
}
#endif

std::string usage_of(const Case& c) {
  const std::string options =
      "\n"
      "  --help     show this text and exit\n"
      "  --version  show the name and version and exit\n"
      "Any other arguments are ignored.\n"
      "\n" +
      manual_of(c.program) + " tells the whole story.\n" +
      "Report bugs to: " KEDRA_BUG_REPORT_ADDRESS "\n";
  if (c.program == "kedra2") {
    return "Usage: kedra2\n"
           "Converts a text listing of network stations into a station-names file.\n"
           "Asks for the listing and the destination (DRIVE:PATH\\NAME); the answers\n"
           "come from standard input, " +
           kTypedAt +
           " or a file or pipe, each ended by a\n"
           "carriage return. The dialogue goes to standard output.\n"
           "\n"
           "Exit status: 0 when the names file was written in full (also after Ctrl-C\n"
           "at a prompt), 1 when the run failed.\n" +
           options;
  }
  return kKedrafUsageLines +
         "Converts a text listing of network stations into a station-names file.\n"
         "Reads the listing that the environment variable TEMPFILE names, with its\n"
         "extension removed (TEMPFILE=STATIONS.LST reads STATIONS), and writes\n"
         "TEMPFILE.KDR in the current directory. What it does goes to standard output.\n"
         "\n"
         "Exit status: 0 when the names file was written in full, 1 when the run\n"
         "failed.\n" +
         options;
}

std::string version_of(const Case& c) {
  return c.program + " (KEDRA) " KEDRA_PROJECT_VERSION
                     "\n"
                     "Copyright (C) " KEDRA_COPYRIGHT
                     "\n"
                     "License MIT: <https://spdx.org/licenses/MIT.html>\n"
                     "This is free software: you are free to change and redistribute it.\n"
                     "There is NO WARRANTY, to the extent permitted by law.\n";
}

std::vector<Case> cases() {
  std::vector<Case> table;
  for (std::string program : {"kedra2", "kedraf"}) {
    table.push_back({program, {"--help"}, true});
    table.push_back({program, {"--version"}, true});
    for (std::vector<std::string> ignored : std::vector<std::vector<std::string>>{
             {},
             {"--help", "--version"},
             {"--version", "--help"},
             {"--help", ""},
             {"-h"},
             {"--HELP"},
             {"--help="},
             {"help"},
             {"--versions"},
             {""},
             {"LIST"},
         }) {
      table.push_back({program, ignored, false});
    }
  }
  return table;
}

class CommandLine : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLine, AnswersTheTwoWordsAloneAndIgnoresEverythingElse) {
  const Case& c = GetParam();
  TempDir dir;
  dir.write("LIST", kListing);
  ProgramInput input;
  input.environment = {"TEMPFILE=LIST.TXT"};
  input.standard_input = "LIST\r\nOUT.KDR\r\n";
  input.working_directory = dir.path();
  input.arguments = c.arguments;

  ProgramRun run = run_program(built_program(c.program), input);

  std::set<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    files.insert(entry.path().filename().string());
  std::vector<std::string_view> words(c.arguments.begin(), c.arguments.end());
  const std::optional<std::string> answer = command_line_answer(program_of(c), words);
  EXPECT_EQ(run.errors, "");
  if (c.answers) {
    const std::string& expected = c.arguments[0] == "--help" ? usage_of(c) : version_of(c);
    EXPECT_EQ(answer, expected);
    EXPECT_EQ(run.output, as_written(expected));
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(files, std::set<std::string>{"LIST"});
  } else {
    EXPECT_EQ(answer, std::nullopt);
    // The run as without arguments: the banner, then the names file.
    EXPECT_EQ(run.output.rfind("\r\n \r\n" + std::string(kAuthorshipText), 0), 0u) << run.output;
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(files.count(c.program == "kedra2" ? "OUT.KDR" : "TEMPFILE.KDR"), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, CommandLine, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::to_string(info.index); });

// Each text as a reader of an 80-column screen gets it: no line wider
// than 79 columns, every line ended.
TEST(CommandLineAnswer, EveryLineFitsTheScreen) {
  for (const Case& c : cases()) {
    if (!c.answers) continue;
    SCOPED_TRACE(c.program + " " + c.arguments[0]);
    const std::string text = c.arguments[0] == "--help" ? usage_of(c) : version_of(c);
    for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
      end = text.find('\n', start);
      ASSERT_NE(end, std::string::npos) << "the text ends without a line end";
      EXPECT_LE(end - start, 79u) << text.substr(start, end - start);
    }
  }
}

#ifndef _WIN32
// An answer that standard output does not take whole fails the run.
TEST(CommandLine, AnAnswerThatCannotBeWrittenExitsWith1) {
  for (const char* program : {"kedra2", "kedraf"}) {
    for (const char* word : {"--help", "--version"}) {
      std::string command = "exec";
      for (const std::string& part : command_for(built_program(program))) {
        command += " '" + part + "'";
      }
      command += std::string(" ") + word + " >/dev/full 2>/dev/null </dev/null";
      const int status = std::system(command.c_str());
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << command << ": " << status;
    }
  }
}
#endif

}  // namespace
}  // namespace kedra::testing
