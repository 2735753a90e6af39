// Runs a program of the build as a user would: with exactly the environment
// strings given, its standard input fed from bytes (or /dev/null), its
// standard output and error captured, in a working directory of the test's.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace kedra::testing {

struct ProgramRun {
  std::string output;    // standard output, byte for byte
  std::string errors;    // standard error
  int exit_status = -1;  // -1 when the program died of a signal
  int signal = 0;        // the signal it died of, or 0
  bool timed_out = false;
  // Peak resident size in KiB (ru_maxrss). The kernel carries the test
  // process's own resident size at the fork over into it, so it is a bound
  // from above, good for telling megabytes from hundreds of them.
  long peak_rss_kib = -1;
  // Bytes the program took from read() and its kin over its whole life
  // (rchar of /proc/<pid>/io, taken after its exit); -1 where the host
  // does not tell.
  long long bytes_read = -1;
};

struct ProgramInput {
  std::vector<std::string> environment;  // passed as they stand, in this order
  std::string standard_input;            // bytes fed to standard input
  bool no_input = false;                 // true: standard input is /dev/null
  std::string working_directory;         // empty: the test's own
  std::chrono::milliseconds deadline{20000};
  long long file_size_limit = -1;  // RLIMIT_FSIZE in bytes; -1: none
  // For the superuser: the program runs without the capabilities that let
  // root read and write any file, so that permission bits hold for it too.
  bool without_file_override = false;
  std::vector<std::string> arguments = {};  // after the program's own name
  // Standard input and output are pipes left non-blocking, as another
  // program may leave them: the output's pipe is full when the program
  // starts and is read only once the program waits or has ended, and the
  // input is fed only once the program has written and waits again.
  bool nonblocking_pipes = false;
  // Windows runs: standard output a pipe whose reading end is closed before
  // the program starts, so that every write to it is refused.
  bool output_reader_gone = false;
};

// The exit status of a program whose run could not be set up as asked
// (the working directory, a limit, dropping a capability).
inline constexpr int kSetupFailed = 125;

// A program built into the build's bin folder (KEDRA_BIN_DIR).
std::string built_program(const std::string& name);

// The command that runs a program of the target here, words separated by
// blanks: KEDRA_EMULATOR where it is set, otherwise the emulator of the
// build (for one whose programs run under qemu); empty where they run
// natively. run_program puts it in front of the program.
std::string program_emulator();

// The words that start `program` here: the emulator's, if any, then the
// program itself.
std::vector<std::string> command_for(const std::string& program);

ProgramRun run_program(const std::string& path, const ProgramInput& input);

}  // namespace kedra::testing
