// The console texts that the end-to-end tests expect of both programs: the
// banner, KEDRAF's refusal and its closing text.
#pragma once

#include <string>
#include <string_view>

namespace kedra::testing {

inline const std::string kBanner =
    "\r\n \r\n KEDRA v2.1 - station names for the LAN analyser\r\n\r\n";
inline const std::string kRefused = kBanner + "Sorry, that name is not valid\r\n";

// KEDRAF's closing text; `outcome` follows "TEMPFILE.KDR file ".
inline std::string kedraf_closing(std::string_view outcome) {
  return kBanner + "\r\nTEMPFILE.KDR file " + std::string(outcome) + "\r\n\r\n\r\n\r\n";
}

}  // namespace kedra::testing
