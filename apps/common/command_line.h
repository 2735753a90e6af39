// The command line. A run reads none, and its arguments are ignored, save
// the two words that every Unix tool answers, each only as the one and only
// argument: --help (a short usage) and --version (the name and version).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kedra {

enum class Program { Kedra2, Kedraf };

// The text that answers `arguments` (the words after the program's name),
// or nothing when they ask for none and the program runs as usual.
std::optional<std::string> command_line_answer(Program program,
                                               const std::vector<std::string_view>& arguments);

// For main(), before anything else: when the command line asks for an
// answer, writes it to standard output and gives the exit status (0, or 1
// when standard output did not take it whole); otherwise nothing, and the
// run goes ahead untouched.
std::optional<int> answer_command_line(Program program, int argc, char** argv);

}  // namespace kedra
