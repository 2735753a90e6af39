#include "host/diagnostics.h"

#include <algorithm>
#include <cstdio>

namespace kedra::host {
namespace {

struct Told {
  std::string program = "kedra";
  std::vector<std::string> lines;
};

Told& told() {
  static Told state;
  return state;
}

}  // namespace

void set_diagnostics_program(std::string_view program) { told().program = program; }

void tell(std::string line) {
  auto& lines = told().lines;
  if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(std::move(line));
}

const std::vector<std::string>& told_lines() { return told().lines; }

void write_told_lines() {
  Told& state = told();
  std::string text;
  for (const std::string& line : state.lines) {
    text += state.program;
    text += ": ";
    text += line;
    text += '\n';
  }
  state.lines.clear();
  if (!text.empty()) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }
}

}  // namespace kedra::host
