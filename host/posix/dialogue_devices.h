// The devices of the dialogue: which terminal shows it beside a redirected
// output, how wide that terminal is, whether its characters are UTF-8, and
// the writes that reach it.
#pragma once

#include <cstddef>
#include <string_view>

namespace kedra::host {

// Whether the characters of the user's locale are UTF-8.
bool locale_is_utf8();
// Where the dialogue is shown beside a redirected output, opened for
// writing: the controlling terminal, or standard input's own terminal for a
// program without one; -1 when there is none.
int open_echo_terminal();
// Whether the environment names a terminal that lays its lines out anew
// when its width changes (tmux, VTE, kitty, Konsole, Windows Terminal).
bool terminal_rewraps();
// The width of the terminal on `fd`; 80 when it has none or tells none.
std::size_t columns_of(int fd);
// Its height; 0 when it tells none.
std::size_t rows_of(int fd);
// Whether the environment names a dumb terminal (TERM=dumb), which takes
// no escape sequence.
bool terminal_is_dumb();
// Writes all of `bytes` to `fd`, waiting while it takes no more. A refused
// write never fails the run; the first is told on standard error at the end.
void write_to_console(int fd, std::string_view bytes);

}  // namespace kedra::host
