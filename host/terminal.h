// The process's terminal as this host has it: host::TerminalIo, the real
// ConsoleIo that the programs' main() makes and hands down.
#pragma once

#ifdef _WIN32
#include "host/windows/terminal.h"
#else
#include "host/posix/terminal.h"
#endif
