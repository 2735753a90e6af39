// The process's terminal as this host has it: the real ConsoleIo that the
// programs' main() makes and hands down. Each host's folder defines it
// (open_terminal.cc); the build picks the host.
#pragma once

#include <memory>

#include "host/console_io.h"

namespace kedra::host {

enum class TerminalUse {
  Entries,     // reads entries: the keyboard in raw mode where it is a terminal
  OutputOnly,  // reads no entry: the keyboard left alone, Ctrl-C ignored
};

std::unique_ptr<ConsoleIo> open_terminal(TerminalUse use);

}  // namespace kedra::host
