#include "apps/kedraf/kedraf.h"

#include <string>

#include "apps/common/front_end.h"
#include "apps/common/prologue.h"
#include "apps/kedraf/tempfile_name.h"
#include "conversion/listing_table.h"
#include "conversion/record_reader.h"
#include "runtime/error_trap.h"

namespace kedra {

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
  if (open_listing(trap, reader, listing) != ErrorClass::None) {
    trap.run_step([&] { console.print_line("Sorry, that name is not valid"); });
    return 1;
  }

  constexpr std::string_view kOutputName = "TEMPFILE.KDR";
  ErrorClass outcome =
      convert_listing(trap, reader, files, kOutputName, BracketSearch::FirstBracket);

  trap.run_step([&] { console.print_line(""); });
  print_outcome(trap, console, kOutputName, outcome);
  for (int i = 0; i < 3; ++i) trap.run_step([&] { console.print_line(""); });
  return exit_status_of(outcome);
}

}  // namespace kedra
