// The three standard streams made safe to use before anything else runs.
// Each host's folder defines it; the build picks the host.
#pragma once

namespace kedra::host {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no descriptor the program opens for itself (a pipe, /dev/tty) takes a
// standard stream's number: a closed standard input then reads as input
// that has ended, a closed standard output as output sent nowhere. Called
// first of all in main(). A Windows process without a standard handle has
// no number that a file of its own could take: nothing to do there.
void open_closed_standard_streams();

// Whether standard error is a terminal, which may show it beside the
// console's own text.
bool standard_error_is_a_terminal();

}  // namespace kedra::host
