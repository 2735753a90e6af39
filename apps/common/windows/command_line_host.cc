#include "apps/common/command_line_host.h"

namespace kedra {

// cmd.exe and PowerShell set a variable each in its own way; the program is
// started after it in both.
std::string_view kedraf_usage_lines() {
  return "Usage: set TEMPFILE=NAME.EXT        (cmd.exe)\n"
         "       $env:TEMPFILE = \"NAME.EXT\"   (PowerShell)\n"
         "       kedraf\n";
}

std::string_view interactive_input_name() {
  return "the console";
}

// The zip carries a text of its own for Windows beside the programs' folder.
std::string_view manual_of(Program) {
  return "README.txt, which comes with the programs,";
}

}  // namespace kedra
