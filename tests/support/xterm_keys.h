// What the end-to-end terminal tests type and wait for: kedra2's prompts,
// keys as an xterm sends them, and a one-station listing.
#pragma once

#include <string>
#include <string_view>

namespace kedra::testing {

inline constexpr std::string_view kListingPrompt = "Please enter DRIVE:PATH\\NAME for input file:";
inline constexpr std::string_view kDestinationPrompt =
    "Now enter the destination DRIVE:PATH\\NAME:";

inline constexpr std::string_view kLeft = "\x1b[D";
inline constexpr std::string_view kRight = "\x1b[C";
inline constexpr std::string_view kHome = "\x1b[H";
inline constexpr std::string_view kEnd = "\x1b[F";
inline constexpr std::string_view kIns = "\x1b[2~";
inline constexpr std::string_view kDel = "\x1b[3~";
inline constexpr std::string_view kCtrlLeft = "\x1b[1;5D";
inline constexpr std::string_view kCtrlEnd = "\x1b[1;5F";
inline constexpr std::string_view kBackspace = "\x7f";
inline constexpr std::string_view kEsc = "\x1b";

inline constexpr std::string_view kListing =
    "Title\r\n1      FRONTDESK   [    1A2B]  [    1B2C3D4E]\r\n";

inline std::string operator+(std::string_view a, std::string_view b) {
  return std::string(a) + std::string(b);
}

}  // namespace kedra::testing
