// The value of a completed entry.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kedra {

// Leading blanks are skipped. After a double quote the value runs to the
// next double quote (or the end); otherwise to the first comma (or the end),
// without its trailing blanks. Nothing but blanks may follow the value:
// anything else refuses the entry, given as nothing.
std::optional<std::string> entry_value(std::string_view entry);

}  // namespace kedra
