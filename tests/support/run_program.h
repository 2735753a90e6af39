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
};

struct ProgramInput {
  std::vector<std::string> environment;  // passed as they stand, in this order
  std::string standard_input;            // bytes fed to standard input
  bool no_input = false;                 // true: standard input is /dev/null
  std::string working_directory;         // empty: the test's own
  std::chrono::milliseconds deadline{20000};
};

// A program built into the build's bin folder (KEDRA_BIN_DIR).
std::string built_program(const std::string& name);

ProgramRun run_program(const std::string& path, const ProgramInput& input);

}  // namespace kedra::testing
