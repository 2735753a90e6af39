// A listing of two stations with CR LF line ends, as the end-to-end tests
// convert it, and the names file it gives with either bracket search.
#pragma once

#include <string>

namespace kedra::testing {

inline const std::string kTrailer =
    "#\r\n#Thank you for using the KEDRA v2.1 utility, \r\n#Names file written by KEDRA\r\n";

inline const std::string kListing =
    "Stations logged in on file server SERVER1\r\n"
    "\r\n"
    "Conn   Name        Network     Node address\r\n"
    "1      FRONTDESK   [    1A2B]  [    1B2C3D4E]\r\n"
    "2      LAB2        [    1A2B]  [  00C0A1B2C3]\r\n";
inline const std::string kNamesFile =
    "$NETWORK\r\n"
    "00-00-1B-2C-3D-4E                         FRONTDESK\r\n"
    "00-00-C0-A1-B2-C3                         LAB2\r\n" +
    kTrailer;

}  // namespace kedra::testing
