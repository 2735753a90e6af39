/*
 * Builds the terminal as a TerminalIo and hands it over, owned by the caller, as a ConsoleIo.
 */
#include "host/posix/terminal.h"
#include "host/terminal.h"

namespace kedra::host {

std::unique_ptr<ConsoleIo> open_terminal(TerminalUse use) {
  // Any use other than Entries becomes OutputOnly.
  return std::make_unique<TerminalIo>(use == TerminalUse::Entries ? TerminalIo::Use::Entries
                                                                  : TerminalIo::Use::OutputOnly);
}

}  // namespace kedra::host
