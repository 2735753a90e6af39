// The end of every run.
#pragma once

namespace kedra {

// Closes every file still open (a names file not written to its end is
// dropped), restores the terminal and ends the process with `status`.
[[noreturn]] void end_program(int status);

}  // namespace kedra
