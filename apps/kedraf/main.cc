#include "apps/kedraf/kedraf.h"
#include "host/environment.h"
#include "host/file_system.h"
#include "host/terminal.h"
#include "runtime/console.h"

// The real terminal and file system are made here and handed down.
int main() {
  using namespace kedra;
  host::TerminalIo terminal(host::TerminalIo::Use::OutputOnly);
  Console console(terminal);
  console.end_run(run_kedraf(console, host::real_file_system(), host::environment_strings()));
}
