// The parts of --help that each host says in its own words: how kedraf is
// given its TEMPFILE in the host's shells, where a typed answer comes from,
// and where the whole story is told. One source file for each kind of host
// (posix/, windows/), picked by the build.
#pragma once

#include <string_view>

#include "apps/common/command_line.h"

namespace kedra {

// kedraf's usage lines, "Usage: " first, each ended by a line feed.
std::string_view kedraf_usage_lines();

// What kedra2's answers are typed at, besides a file or pipe.
std::string_view interactive_input_name();

// Where the whole story about `program` is told, as the text that begins
// the line "... tells the whole story.".
std::string_view manual_of(Program program);

}  // namespace kedra
