#include "apps/common/command_line.h"

#include <cstdio>

namespace kedra {
namespace {

// Where the whole story is told: the man pages on Linux; the Windows zip
// carries the README instead.
#ifdef _WIN32
constexpr std::string_view kKedra2Manual = "The README that comes with the programs";
constexpr std::string_view kKedrafManual = kKedra2Manual;
#else
constexpr std::string_view kKedra2Manual = "man kedra2";
constexpr std::string_view kKedrafManual = "man kedraf";
#endif

constexpr std::string_view kOptions =
    "  --help     show this text and exit\n"
    "  --version  show the name and version and exit\n"
    "Any other arguments are ignored.\n"
    "\n";

std::string usage(Program program) {
  std::string text;
  if (program == Program::Kedra2) {
    text =
        "Usage: kedra2\n"
        "Converts a text listing of network stations into a station-names file.\n"
        "Asks for the listing and the destination (DRIVE:PATH\\NAME); the answers\n"
        "come from standard input, a terminal or a file or pipe, each ended by a\n"
        "carriage return. The dialogue goes to standard output.\n"
        "\n"
        "Exit status: 0 when the names file was written in full (also after Ctrl-C\n"
        "at a prompt), 1 when the run failed.\n"
        "\n";
    text += kOptions;
    text += std::string(kKedra2Manual) + " tells the whole story.\n";
  } else {
    text =
        "Usage: TEMPFILE=NAME.EXT kedraf\n"
        "Converts a text listing of network stations into a station-names file.\n"
        "Reads the listing that the environment variable TEMPFILE names, with its\n"
        "extension removed (TEMPFILE=STATIONS.LST reads STATIONS), and writes\n"
        "TEMPFILE.KDR in the current directory. What it does goes to standard output.\n"
        "\n"
        "Exit status: 0 when the names file was written in full, 1 when the run\n"
        "failed.\n"
        "\n";
    text += kOptions;
    text += std::string(kKedrafManual) + " tells the whole story.\n";
  }
  return text;
}

}  // namespace

std::optional<std::string> command_line_answer(Program program,
                                               const std::vector<std::string_view>& arguments) {
  if (arguments.size() != 1) return std::nullopt;
  if (arguments[0] == "--help") return usage(program);
  if (arguments[0] == "--version") {
    return std::string(program == Program::Kedra2 ? "kedra2" : "kedraf") + " (KEDRA) " +
           KEDRA_VERSION + "\n";
  }
  return std::nullopt;
}

std::optional<int> answer_command_line(Program program, int argc, char** argv) {
  std::vector<std::string_view> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  const std::optional<std::string> answer = command_line_answer(program, arguments);
  if (!answer) return std::nullopt;
  const bool written = std::fwrite(answer->data(), 1, answer->size(), stdout) == answer->size();
  return written && std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace kedra
