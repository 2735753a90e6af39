#include <memory>

#include "apps/common/command_line.h"
#include "apps/kedra2/kedra2.h"
#include "host/diagnostics.h"
#include "host/file_system.h"
#include "host/standard_streams.h"
#include "host/terminal.h"
#include "runtime/console.h"

// The standard streams are made safe first of all; then the two words of
// the command line are answered, and the real terminal and file system are
// made here and handed down. Raw mode is taken
// before any text.
int main(int argc, char** argv) {
  using namespace kedra;
  host::open_closed_standard_streams();
  host::set_diagnostics_program("kedra2");
  if (auto status = answer_command_line(Program::Kedra2, argc, argv)) return *status;
  const std::unique_ptr<host::ConsoleIo> terminal = host::open_terminal(host::TerminalUse::Entries);
  Console console(*terminal);
  console.end_run(run_kedra2(console, host::real_file_system()));
}
