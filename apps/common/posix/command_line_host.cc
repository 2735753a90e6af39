/*
 * Gives the POSIX wording for --help as views of string literals, which stay valid for the whole
 * run.
 */
#include "apps/common/command_line_host.h"

namespace kedra {

std::string_view kedraf_usage_lines() {
  return "Usage: TEMPFILE=NAME.EXT kedraf\n";
}

std::string_view interactive_input_name() {
  return "a terminal";
}

std::string_view manual_of(Program program) {
  return program == Program::Kedra2 ? "man kedra2" : "man kedraf";
}

}  // namespace kedra
