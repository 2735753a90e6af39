// The console's streams refused or slow, as the real host gives them: pipes
// left non-blocking by another program, and console reads and writes that
// the host refuses (injected with strace). No text is lost where the host
// only asks to wait; elsewhere the run goes on as it would, and standard
// error says what happened.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace kedra::testing {
namespace {

constexpr char kListing[] = "Title\r\n1      FRONTDESK   [    1A2B]  [    1B2C3D4E]\r\n";
constexpr char kAnswers[] = "LIST\r\nOUT.KDR\r\n";

struct Program {
  const char* name;
  const char* names_file;  // what the run makes
};
const Program kPrograms[] = {{"kedraf", "TEMPFILE.KDR"}, {"kedra2", "OUT.KDR"}};

ProgramInput input_for(const Program& program, const TempDir& dir) {
  ProgramInput input;
  input.working_directory = dir.path();
  input.environment = {"TEMPFILE=LIST.TXT", "ASAN_OPTIONS=detect_leaks=0"};
  if (std::string(program.name) == "kedra2") {
    input.standard_input = kAnswers;
  } else {
    input.no_input = true;
  }
  return input;
}

// A run as it goes with ordinary streams, its names file removed after.
ProgramRun plain_run(const Program& program, const TempDir& dir, ProgramInput input) {
  const ProgramRun run = run_program(built_program(program.name), input);
  std::filesystem::remove(dir / program.names_file);
  return run;
}

// Standard input and output non-blocking pipes, the output full when the
// program starts and the answers late: every byte of the console's output
// arrives, and the run is what it is with ordinary pipes.
TEST(ConsoleStreams, NonBlockingPipesLoseNoText) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    TempDir dir;
    dir.write("LIST", kListing);
    const ProgramRun plain = plain_run(program, dir, input_for(program, dir));
    ASSERT_EQ(plain.exit_status, 0) << plain.output << plain.errors;
    ProgramInput nonblocking = input_for(program, dir);
    nonblocking.nonblocking_pipes = true;
    nonblocking.deadline = std::chrono::milliseconds(5000);
    const ProgramRun run = run_program(built_program(program.name), nonblocking);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 0) << run.errors;
    EXPECT_EQ(run.output, plain.output);
    EXPECT_EQ(run.errors, "");
    EXPECT_TRUE(std::filesystem::exists(dir / program.names_file));
  }
}

// Console output into a file that reaches the file-size limit before the
// names file is opened: the write is refused (EFBIG) instead of the run
// ended by SIGXFSZ, and the names file, which fits the limit exactly, is
// made. KEDRA2 writes its prompts before it opens the names file.
TEST(ConsoleStreams, AConsoleFileAtTheSizeLimitStopsNothing) {
  if (!program_emulator().empty()) GTEST_SKIP() << "the shell would run under the emulator";
  const Program& program = kPrograms[1];
  TempDir dir;
  dir.write("LIST", kListing);
  const ProgramRun plain = run_program(built_program(program.name), input_for(program, dir));
  const std::size_t names_size = dir.read(program.names_file).size();
  std::filesystem::remove(dir / program.names_file);
  // The last console text before the open: the destination's prompt.
  const std::string_view prompt = "Now enter the destination DRIVE:PATH\\NAME: ";
  const std::size_t prompt_at = plain.output.find(prompt);
  ASSERT_NE(prompt_at, std::string::npos) << plain.output;
  ASSERT_LT(names_size, prompt_at + prompt.size()) << "the console would not reach the limit first";

  ProgramInput limited = input_for(program, dir);
  limited.file_size_limit = static_cast<long long>(names_size);
  limited.arguments = {"-c", "exec \"$0\" > CONSOLE.TXT", built_program(program.name)};
  const ProgramRun run = run_program("/bin/sh", limited);
  EXPECT_EQ(run.signal, 0) << strsignal(run.signal);
  EXPECT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_EQ(dir.read(program.names_file).size(), names_size);
  EXPECT_EQ(dir.read("CONSOLE.TXT"), plain.output.substr(0, names_size));
  EXPECT_EQ(run.errors, "kedra2: console output was lost: standard output: File too large\n");
}

// strace's fault injection, where the programs run natively and strace is
// there: the fault goes to one call, picked by number among the calls of
// its kind, as the program makes them.
class ConsoleStreamFault : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!program_emulator().empty()) GTEST_SKIP() << "strace would trace the emulator";
    if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "no strace";
    dir_.write("LIST", kListing);
  }

  // The number of the first call of `call` whose traced line begins with
  // `start` (such as "write(1,"), among all of the program's calls of `call`.
  int first_call(const Program& program, const std::string& call, const std::string& start) {
    const std::string log = dir_.path() + "/calls.log";
    ProgramInput traced = input_for(program, dir_);
    traced.arguments = {"-qq", "-o", log, "-e", "trace=" + call, built_program(program.name)};
    run_program("/usr/bin/strace", traced);
    std::filesystem::remove(dir_ / program.names_file);
    std::ifstream lines(log);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
      if (!line.starts_with(call + "(")) continue;
      ++number;
      if (line.starts_with(start)) return number;
    }
    return -1;
  }

  // The program run with the `nth` call of `call` refused with `error`.
  ProgramRun run_with_fault(const Program& program, const std::string& call, int nth,
                            const std::string& error, ProgramInput input) {
    input.arguments = {"-qq",
                       "-o",
                       "/dev/null",
                       "-e",
                       "trace=" + call,
                       "-e",
                       "inject=" + call + ":error=" + error + ":when=" + std::to_string(nth),
                       built_program(program.name)};
    return run_program("/usr/bin/strace", input);
  }

  TempDir dir_;
};

// A console write refused for good (EIO, ENOSPC, EPIPE) stops nothing: the
// names file is made and the exit status is the run's; standard error says
// once, at the end, that console output was lost.
TEST_F(ConsoleStreamFault, ARefusedConsoleWriteStopsNothing) {
  const struct {
    const char* error;
    const char* reason;
  } faults[] = {{"EIO", "Input/output error"},
                {"ENOSPC", "No space left on device"},
                {"EPIPE", "Broken pipe"}};
  for (const Program& program : kPrograms) {
    const int first_write = first_call(program, "write", "write(1,");
    ASSERT_GT(first_write, 0) << program.name;
    for (const auto& fault : faults) {
      SCOPED_TRACE(std::string(program.name) + ", " + fault.error);
      const ProgramRun run =
          run_with_fault(program, "write", first_write, fault.error, input_for(program, dir_));
      EXPECT_EQ(run.exit_status, 0) << run.output << run.errors;
      EXPECT_TRUE(std::filesystem::exists(dir_ / program.names_file));
      EXPECT_NE(run.output.find(std::string(program.names_file) + " file created."),
                std::string::npos)
          << run.output;
      EXPECT_EQ(run.errors, std::string(program.name) +
                                ": console output was lost: standard output: " + fault.reason +
                                "\n");
      std::filesystem::remove(dir_ / program.names_file);
    }
  }
}

// Redirected answers: a read or wait that the host asks to make again
// (EAGAIN, EINTR) is made again and the run is as without it; any other
// refusal ends the answers as their end does (class 62, status 1), and
// standard error names it.
TEST_F(ConsoleStreamFault, ARefusedReadOfTheAnswersWaitsOrEndsThem) {
  const Program& kedra2 = kPrograms[1];
  ProgramInput no_answers = input_for(kedra2, dir_);
  no_answers.standard_input.clear();
  const ProgramRun answered = plain_run(kedra2, dir_, input_for(kedra2, dir_));
  const ProgramRun ended = plain_run(kedra2, dir_, no_answers);
  ASSERT_EQ(ended.exit_status, 1);
  const struct {
    const char* call;
    const char* error;
    const char* told;  // nothing: the run goes on as without the fault
  } faults[] = {
      {"read", "EAGAIN", nullptr},
      {"read", "EINTR", nullptr},
      {"poll", "EAGAIN", nullptr},
      {"poll", "EINTR", nullptr},
      {"read", "EIO", "read: Input/output error"},
      {"read", "ENOMEM", "read: Cannot allocate memory"},
      {"poll", "ENOMEM", "poll: Cannot allocate memory"},
  };
  for (const auto& fault : faults) {
    SCOPED_TRACE(std::string(fault.call) + ", " + fault.error);
    const int first =
        first_call(kedra2, fault.call,
                   fault.call == std::string("read") ? "read(0," : "poll([{fd=0, events=POLLIN");
    ASSERT_GT(first, 0);
    const ProgramRun run =
        run_with_fault(kedra2, fault.call, first, fault.error, input_for(kedra2, dir_));
    if (fault.told == nullptr) {
      EXPECT_EQ(run.exit_status, 0) << run.output << run.errors;
      EXPECT_EQ(run.output, answered.output);
      EXPECT_EQ(run.errors, "");
      EXPECT_TRUE(std::filesystem::exists(dir_ / kedra2.names_file));
    } else {
      EXPECT_EQ(run.exit_status, 1) << run.output << run.errors;
      EXPECT_EQ(run.output, ended.output);
      EXPECT_NE(run.errors.find(std::string("kedra2: standard input could not be read (") +
                                fault.told + "); taken as the end of the keyboard input\n"),
                std::string::npos)
          << run.errors;
      EXPECT_FALSE(std::filesystem::exists(dir_ / kedra2.names_file));
    }
    std::filesystem::remove(dir_ / kedra2.names_file);
  }
}

}  // namespace
}  // namespace kedra::testing
