#include "apps/common/command_line.h"
#include "apps/kedraf/kedraf.h"
#include "host/environment.h"
#include "host/file_system.h"
#include "host/terminal.h"
#include "runtime/console.h"

// The real terminal and file system are made here and handed down.
int main(int argc, char** argv) {
  using namespace kedra;
  if (auto status = answer_command_line(Program::Kedraf, argc, argv)) return *status;
  host::TerminalIo terminal(host::TerminalIo::Use::OutputOnly);
  Console console(terminal);
  console.end_run(run_kedraf(console, host::real_file_system(), host::environment_strings()));
}
