/*
 * Composes the replies to --help and --version as whole strings and writes them to standard output
 * in one go. answer_command_line gathers the arguments and hands them to command_line_answer,
 * which touches no stream and picks the usage text, the version text or nothing. Nothing passes
 * straight back to the caller, which then starts the ordinary run; otherwise the value is the exit
 * status. Wording that differs between hosts comes from the functions of command_line_host.h.
 */
#include "apps/common/command_line.h"

#include <cstdio>

#include "apps/common/command_line_host.h"
#include "apps/common/release.h"

namespace kedra {
namespace {

std::string_view name_of(Program program) {
  return program == Program::Kedra2 ? "kedra2" : "kedraf";
}

std::string usage(Program program) {
  // Either choice must end in a line feed, because the next text begins a line of its own.
  std::string text(program == Program::Kedra2 ? "Usage: kedra2\n" : kedraf_usage_lines());
  text += "Converts a text listing of network stations into a station-names file.\n";
  if (program == Program::Kedra2) {
    text +=
        "Asks for the listing and the destination (DRIVE:PATH\\NAME); the answers\n"
        "come from standard input, ";
    // The host's words fall in mid-sentence, so they carry no capital and no line feed: "come from
    // standard input, a terminal or a file or pipe".
    text += interactive_input_name();
    text +=
        " or a file or pipe, each ended by a\n"
        "carriage return. The dialogue goes to standard output.\n"
        "\n"
        "Exit status: 0 when the names file was written in full (also after Ctrl-C\n"
        "at a prompt), 1 when the run failed.\n";
  } else {
    text +=
        "Reads the listing that the environment variable TEMPFILE names, with its\n"
        "extension removed (TEMPFILE=STATIONS.LST reads STATIONS), and writes\n"
        "TEMPFILE.KDR in the current directory. What it does goes to standard output.\n"
        "\n"
        "Exit status: 0 when the names file was written in full, 1 when the run\n"
        "failed.\n";
  }
  text +=
      "\n"
      "  --help     show this text and exit\n"
      "  --version  show the name and version and exit\n"
      "Any other arguments are ignored.\n"
      "\n";
  text += manual_of(program);
  text += " tells the whole story.\n";
  text += "Report bugs to: ";
  text += release::kBugReportAddress;
  text += "\n";
  return text;
}

// The name and version, then the copyright and the licence, as the GNU
// coding standards lay them out.
std::string version(Program program) {
  std::string text(name_of(program));
  text += " (KEDRA) ";
  text += release::kVersion;
  text += "\nCopyright (C) ";
  text += release::kCopyright;
  text +=
      "\n"
      "License MIT: <https://spdx.org/licenses/MIT.html>\n"
      "This is free software: you are free to change and redistribute it.\n"
      "There is NO WARRANTY, to the extent permitted by law.\n";
  return text;
}

}  // namespace

std::optional<std::string> command_line_answer(Program program,
                                               const std::vector<std::string_view>& arguments) {
  // Two words, such as --help --version, get no answer either, and the run starts as if they were
  // not there.
  if (arguments.size() != 1) return std::nullopt;
  if (arguments[0] == "--help") return usage(program);
  if (arguments[0] == "--version") return version(program);
  return std::nullopt;
}

std::optional<int> answer_command_line(Program program, int argc, char** argv) {
  std::vector<std::string_view> arguments;
  // Starts past the program's own name; an argc of 0 or 1 leaves the list empty, which asks for
  // nothing.
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  const std::optional<std::string> answer = command_line_answer(program, arguments);
  if (!answer) return std::nullopt;
  // A full count from fwrite may only mean that stdio has buffered the text; a full disk can show
  // first at the flush, so status 0 needs both to succeed.
  const bool written = std::fwrite(answer->data(), 1, answer->size(), stdout) == answer->size();
  return written && std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace kedra
