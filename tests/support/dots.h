// Test records are written with a middle dot for each blank, so that the
// blanks that matter can be counted on the page.
#pragma once

#include <string>
#include <string_view>

namespace kedra::testing {

inline std::string dots(std::string_view text) {
  constexpr std::string_view kDot = "\u00b7";
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text.substr(i, kDot.size()) == kDot) {
      out += ' ';
      i += kDot.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace kedra::testing
