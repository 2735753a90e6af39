#include "apps/common/command_line.h"
#include "apps/kedra2/kedra2.h"
#include "host/file_system.h"
#include "host/terminal.h"
#include "runtime/console.h"

// The real terminal and file system are made here and handed down. Raw mode
// is taken first of all, before any text.
int main(int argc, char** argv) {
  using namespace kedra;
  if (auto status = answer_command_line(Program::Kedra2, argc, argv)) return *status;
  host::TerminalIo terminal(host::TerminalIo::Use::Entries);
  Console console(terminal);
  console.end_run(run_kedra2(console, host::real_file_system()));
}
