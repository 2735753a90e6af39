// Where KEDRAF finds the listing: the first environment string whose name
// begins with TEMPFILE, and the listing name derived from it.
#pragma once

#include <string>
#include <string_view>

namespace kedra {

// Only this many environment strings are looked at.
inline constexpr int kEnvironmentStringsSearched = 255;

// The first of the environment strings, in their stored order and at most
// the first 255, whose first eight characters are exactly "TEMPFILE"; the
// empty string when none is. `environment` is a null-terminated array such
// as the process's own `environ`.
std::string find_tempfile_entry(const char* const* environment);

// The entry less its first nine characters (the name, "=" and all). An entry
// shorter than that fails with class 5; one of exactly nine gives "".
std::string tempfile_value(std::string_view entry);

// Drops the last "." and all after it when it stands in column 2 or later.
std::string remove_extension(std::string_view name);

}  // namespace kedra
