/*
 * Extracts the one value of an entry in a single scan: either branch leaves `at` behind the value,
 * and a shared check refuses leftovers.
 */
#include "runtime/entry_value.h"

namespace kedra {
namespace {

std::size_t skip_blanks(std::string_view text, std::size_t at) {
  while (at < text.size() && text[at] == ' ') ++at;
  return at;
}

}  // namespace

std::optional<std::string> entry_value(std::string_view entry) {
  std::size_t at = skip_blanks(entry, 0);
  std::string_view value;
  if (at < entry.size() && entry[at] == '"') {
    const std::size_t close = entry.find('"', at + 1);
    const std::size_t end = close == std::string_view::npos ? entry.size() : close;
    // A lone quote gives an empty value: `at + 1` then equals the size, which substr accepts.
    value = entry.substr(at + 1, end - at - 1);
    at = close == std::string_view::npos ? end : close + 1;
  } else {
    const std::size_t start = at;
    std::size_t end = entry.find(',', start);
    if (end == std::string_view::npos) end = entry.size();
    // Stays on the comma, not past it, so the check below refuses `a,b` and even `a,`.
    at = end;
    while (end > start && entry[end - 1] == ' ') --end;
    value = entry.substr(start, end - start);
  }
  if (skip_blanks(entry, at) != entry.size()) return std::nullopt;
  return std::string(value);
}

}  // namespace kedra
