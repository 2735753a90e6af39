#include "host/diagnostics.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "host/standard_streams.h"

namespace kedra::host {
namespace {

struct Told {
  std::string program = "kedra";
  std::vector<std::string> lines;
  bool console_line_open = false;
};

Told& told() {
  static Told state;
  return state;
}

// Appends `line` with its control bytes written as \xHH: a name may hold
// any byte, and one that moves the cursor or ends the line would garble
// what the user reads.
void append_shown(std::string& text, std::string_view line) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      text += c;
      continue;
    }
    text += "\\x";
    text += kHex[byte >> 4];
    text += kHex[byte & 15];
  }
}

}  // namespace

void set_diagnostics_program(std::string_view program) {
  told().program = program;
}

void tell(std::string line) {
  auto& lines = told().lines;
  if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(std::move(line));
}

std::vector<std::string> take_told_lines() {
  return std::exchange(told().lines, {});
}

void note_console_line_open(bool open) {
  told().console_line_open = open;
}

void write_told_lines() {
  Told& state = told();
  std::string text;
  if (!state.lines.empty() && state.console_line_open && standard_error_is_a_terminal()) {
    text += '\n';
  }
  for (const std::string& line : state.lines) {
    text += state.program;
    text += ": ";
    append_shown(text, line);
    text += '\n';
  }
  state.lines.clear();
  if (!text.empty()) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }
}

}  // namespace kedra::host
