// The end of every run.
#pragma once

namespace kedra {

// Closes every file still open (a names file not written to its end is
// dropped) and ends the process with `status`; the terminal gets its own
// mode back on the way out.
[[noreturn]] void end_program(int status);

}  // namespace kedra
