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
  // What the answer begins and ends with, as the user reads it.
  std::string first_line = "";
  std::string last_line = "";
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.program;
  for (const std::string& a : c.arguments) *out << " '" << a << "'";
}

Program program_of(const Case& c) {
  return c.program == "kedra2" ? Program::Kedra2 : Program::Kedraf;
}

std::vector<Case> cases() {
  std::vector<Case> table;
  for (std::string program : {"kedra2", "kedraf"}) {
    const std::string usage =
        program == "kedra2" ? "Usage: kedra2\n" : "Usage: TEMPFILE=NAME.EXT kedraf\n";
#ifdef _WIN32
    const std::string story = "The README that comes with the programs tells the whole story.\n";
#else
    const std::string story = "man " + program + " tells the whole story.\n";
#endif
    const std::string version = program + " (KEDRA) " + KEDRA_PROJECT_VERSION + "\n";
    table.push_back({program, {"--help"}, true, usage, story});
    table.push_back({program, {"--version"}, true, version, version});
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
  EXPECT_EQ(run.errors, "");
  if (c.answers) {
    const std::string first = as_written(c.first_line), last = as_written(c.last_line);
    EXPECT_EQ(run.output.substr(0, first.size()), first) << run.output;
    ASSERT_GE(run.output.size(), last.size()) << run.output;
    EXPECT_EQ(run.output.substr(run.output.size() - last.size()), last) << run.output;
    // The program writes what the answer says, nothing more.
    std::vector<std::string_view> words(c.arguments.begin(), c.arguments.end());
    EXPECT_EQ(run.output, as_written(command_line_answer(program_of(c), words).value_or("")));
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(files, std::set<std::string>{"LIST"});
  } else {
    // The run as without arguments: the banner, then the names file.
    EXPECT_EQ(run.output.rfind("\r\n \r\n" + std::string(kAuthorshipText), 0), 0u) << run.output;
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(files.count(c.program == "kedra2" ? "OUT.KDR" : "TEMPFILE.KDR"), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, CommandLine, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::to_string(info.index); });

// What the answers say: the usage names the program's input and output, its
// exit status and where the whole story is told; the version is the
// package's own.
TEST(CommandLineAnswer, TheUsageAndTheVersionSayWhatTheyMust) {
  for (Program program : {Program::Kedra2, Program::Kedraf}) {
    const std::string name = program == Program::Kedra2 ? "kedra2" : "kedraf";
    SCOPED_TRACE(name);
    const std::string usage = command_line_answer(program, {"--help"}).value_or("");
    EXPECT_EQ(usage.rfind("Usage: ", 0), 0u) << usage;
    EXPECT_NE(usage.find(name), std::string::npos) << usage;
    EXPECT_NE(usage.find("standard output"), std::string::npos) << usage;
    EXPECT_NE(usage.find("Exit status: 0"), std::string::npos) << usage;
    EXPECT_NE(usage.find(program == Program::Kedra2 ? "standard input" : "TEMPFILE.KDR"),
              std::string::npos)
        << usage;
#ifndef _WIN32
    EXPECT_NE(usage.find("man " + name), std::string::npos) << usage;
#endif
    for (std::size_t start = 0, end; start < usage.size(); start = end + 1) {
      end = usage.find('\n', start);
      ASSERT_NE(end, std::string::npos) << "the usage ends without a line end";
      EXPECT_LE(end - start, 79u) << usage.substr(start, end - start);
    }
    EXPECT_EQ(command_line_answer(program, {"--version"}),
              name + " (KEDRA) " + KEDRA_PROJECT_VERSION + "\n");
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
