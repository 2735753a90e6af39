// A program that uses the console as the interactive front end does, for the
// tests on a pseudo-terminal: a banner, two prompts, each value shown in
// brackets, the end of the run. The argument picks a way to end early:
//   throw      an uncaught exception after the first entry
//   untrapped  a failure inside the not-found action after the first entry
#include <stdexcept>
#include <string>
#include <string_view>

#include "host/posix/terminal.h"
#include "runtime/console.h"
#include "runtime/error_trap.h"

int main(int argc, char** argv) {
  using namespace kedra;
  const std::string_view mode = argc > 1 ? argv[1] : "";
  host::TerminalIo terminal(host::TerminalIo::Use::Entries);
  Console console(terminal);
  ErrorTrap trap;
  std::string name = "unset";
  trap.install([&] { name.clear(); });
  trap.set_untrapped_handler(untrapped_failure_handler(console));
  trap.run_step([&] { console.print_line("console driver"); });
  trap.run_step(
      [&] { name = console.prompt_line("Please enter DRIVE:PATH\\NAME for input file: "); });
  trap.run_step([&] { console.print_line("[" + name + "]"); });
  if (mode == "throw") {
    console.flush();
    throw std::runtime_error("not caught");
  }
  if (mode == "untrapped") {
    trap.install([] { throw StepFailure(ErrorClass::DeviceIoError); });
    trap.run_step([] { throw StepFailure(ErrorClass::FileNotFound); });
  }
  std::string destination = "unset";
  trap.run_step(
      [&] { destination = console.prompt_line("Now enter the destination DRIVE:PATH\\NAME: "); });
  trap.run_step([&] { console.print_line("[" + destination + "]"); });
  console.end_run(0);
}
