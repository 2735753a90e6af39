/*
 * Derives the listing's name in three steps that the caller chains: find the environment string,
 * take its value, drop the extension. Each step returns a copy, so later steps do not depend on
 * the environment block.
 */
#include "apps/kedraf/tempfile_name.h"

#include "conversion/columns.h"
#include "runtime/step_failure.h"

namespace kedra {

std::string find_tempfile_entry(const char* const* environment) {
  constexpr std::string_view kName = "TEMPFILE";
  if (environment == nullptr) return {};
  for (int i = 0; i < kEnvironmentStringsSearched && environment[i] != nullptr; ++i) {
    std::string_view entry = environment[i];
    // A string shorter than eight characters simply compares unequal; TEMPFILE2=A matches as well.
    if (entry.substr(0, kName.size()) == kName) return std::string(entry);
  }
  return {};
}

std::string tempfile_value(std::string_view entry) {
  constexpr std::size_t kSkipped = 9;  // "TEMPFILE="
  // Taking the rightmost len - 9 characters of a shorter entry is a negative count.
  if (entry.size() < kSkipped) throw StepFailure(ErrorClass::IllegalFunctionCall);
  return std::string(columns_from(entry, kSkipped + 1));
}

std::string remove_extension(std::string_view name) {
  std::size_t point = find_last_column(name, '.');
  // STATIONS.LST has its point in column 9 and keeps columns 1 to 8; .LST has it in column 1 and
  // stays whole, so no name is cut to nothing.
  if (point < 2) return std::string(name);
  return std::string(columns(name, 1, point - 1));
}

}  // namespace kedra
