// The end of every run.
#pragma once

namespace kedra {

// Closes every file still open with its data written, writes out the
// console, restores the terminal and ends the process with `status`.
[[noreturn]] void end_program(int status);

}  // namespace kedra
