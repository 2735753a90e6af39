// Standard error, the host's own channel beside the console. The console
// shows the rules' texts and nothing else; what the host has to say of a run
// (why a name was refused or a file could not be used, in the host's terms,
// what the listing looks like, that console output was lost) is told here as
// it is found, held, and written after the console's last text, so that the
// console's own cursor is never disturbed. A clean run tells nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kedra::host {

// The name that leads every line ("kedraf"), set once at the start.
void set_diagnostics_program(std::string_view program);

// Holds one line (without the program's name and without a line end). A line
// told before is not told again, so that a cause met twice is said once.
void tell(std::string line);

// The lines held so far, in the order they were told, and forgotten: for
// what checks the lines instead of writing them.
std::vector<std::string> take_told_lines();

// Says whether the console's last text left the terminal's cursor inside a
// line (after a prompt, say): what standard error says on the same
// terminal then begins on a line of its own.
void note_console_line_open(bool open);

// Writes every line held to standard error, each as "PROGRAM: LINE" with
// its control bytes shown as \xHH, and forgets them. A refused write is not
// retried and changes nothing.
void write_told_lines();

}  // namespace kedra::host
