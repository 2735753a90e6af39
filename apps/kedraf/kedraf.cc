#include "apps/kedraf/kedraf.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "apps/common/front_end.h"
#include "apps/common/prologue.h"
#include "apps/common/standard_error.h"
#include "apps/kedraf/tempfile_name.h"
#include "conversion/listing_table.h"
#include "conversion/record_reader.h"
#include "host/diagnostics.h"
#include "runtime/error_trap.h"

namespace kedra {
namespace {

constexpr std::string_view kVariable = "TEMPFILE";

// True when a string past those searched begins with TEMPFILE.
bool tempfile_past_those_searched(const char* const* environment) {
  if (environment == nullptr) return false;
  for (int i = 0; environment[i] != nullptr; ++i) {
    if (i >= kEnvironmentStringsSearched &&
        std::string_view(environment[i]).starts_with(kVariable)) {
      return true;
    }
  }
  return false;
}

// Why the environment gave no listing name, from the string it found.
std::string no_listing_name(std::string_view entry, const char* const* environment) {
  if (!entry.empty()) {
    if (entry == "TEMPFILE=") return "TEMPFILE is empty";
    return "the environment string " + std::string(entry) + " gives no listing name";
  }
  if (tempfile_past_those_searched(environment)) {
    return "TEMPFILE is not among the first " + std::to_string(kEnvironmentStringsSearched) +
           " environment strings, the only ones looked at";
  }
  return "TEMPFILE is not set";
}

// Where the listing's name came from, where that is not plain: a value
// whose extension was removed, or a string whose name only begins with
// TEMPFILE.
std::string name_source(std::string_view entry, std::string_view listing) {
  const bool removed = entry.substr(std::min<std::size_t>(entry.size(), 9)) != listing;
  const std::string_view removal = removed ? "; its extension is removed" : "";
  if (entry.starts_with("TEMPFILE=")) {
    if (!removed) return {};
    return " (TEMPFILE is " + std::string(entry.substr(9)) + std::string(removal) + ")";
  }
  return " (the name comes from " + std::string(entry) +
         ", the first environment string that begins with TEMPFILE" + std::string(removal) + ")";
}

}  // namespace

int run_kedraf(Console& console, host::FileSystem& files, const char* const* environment) {
  std::string entry;
  std::string derived;
  std::string listing;

  ErrorTrap trap;
  begin_run(trap, console, [&] { derived.clear(); });

  trap.run_step([&] { entry = find_tempfile_entry(environment); });
  trap.run_step([&] { derived = tempfile_value(entry); });
  trap.run_step([&] { derived = remove_extension(derived); });
  trap.run_step([&] { listing = derived; });

  // A listing that cannot be opened for any reason is refused like a
  // missing one: converting it could only give an empty names file. An
  // empty name, which a failed derivation or the not-found action leaves,
  // never opens, so the open's outcome alone decides. The listing the test
  // opened is the one loaded: nothing happens in between, and a second
  // open would only find the same file again.
  console.flush();  // the banner waits behind neither the open nor the load
  RecordReader reader(files);
  if (ErrorClass opened = open_listing(trap, reader, listing); opened != ErrorClass::None) {
    if (listing.empty()) {
      host::tell(no_listing_name(entry, environment));
    } else {
      tell_refusal(listing, opened, name_source(entry, listing));
    }
    trap.run_step([&] { console.print_line("Sorry, that name is not valid"); });
    return 1;
  }

  constexpr std::string_view kOutputName = "TEMPFILE.KDR";
  ErrorClass outcome =
      convert_listing(trap, reader, listing, files, kOutputName, BracketSearch::FirstBracket);

  trap.run_step([&] { console.print_line(""); });
  print_outcome(trap, console, kOutputName, outcome);
  for (int i = 0; i < 3; ++i) trap.run_step([&] { console.print_line(""); });
  return exit_status_of(outcome);
}

}  // namespace kedra
