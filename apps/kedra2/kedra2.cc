#include "apps/kedra2/kedra2.h"

#include <string>
#include <string_view>

#include "apps/common/front_end.h"
#include "apps/common/prologue.h"
#include "apps/common/standard_error.h"
#include "apps/kedra2/contact_block.h"
#include "conversion/listing_table.h"
#include "conversion/record_reader.h"
#include "host/diagnostics.h"
#include "host/dos_path.h"
#include "runtime/error_trap.h"

namespace kedra {
namespace {

constexpr std::string_view kListingPrompt = "Please enter DRIVE:PATH\\NAME for input file: ";
constexpr std::string_view kDestinationPrompt = "Now enter the destination DRIVE:PATH\\NAME: ";

}  // namespace

int run_kedra2(Console& console, host::FileSystem& files) {
  std::string typed_listing;
  std::string listing;
  std::string destination;
  RecordReader reader(files);

  ErrorTrap trap;
  begin_run(trap, console, [&] { typed_listing.clear(); });

  // The redirected keyboard input has ended when a prompt fails: every
  // further entry would fail too, so the run ends here, with no names file.
  // An answer ends at its carriage return alone: answers written with line
  // feeds (a heredoc, a file from an editor) run together to the end.
  auto ask = [&](std::string_view prompt, std::string& answer, std::string_view what) {
    if (trap.run_step([&] { answer = console.prompt_line(prompt); }) !=
        ErrorClass::InputPastEndOfFile) {
      return false;
    }
    if (console.input_redirected()) {
      host::tell("the answers on standard input ended before the carriage return of " +
                 std::string(what) + " (a line feed alone does not end an answer)");
    }
    return true;
  };

  for (;;) {
    if (ask(kListingPrompt, typed_listing, "the listing's name")) return 1;
    trap.run_step([&] { console.print_line(" "); });
    trap.run_step([&] { listing = typed_listing; });
    // A listing that cannot be opened for any reason is refused like a
    // missing one: converting it could only give an empty names file. An
    // empty name, the not-found action's own mark, never opens, so the
    // open's outcome alone decides. The listing is closed again at once: no
    // file is held while the user types, and the load reads it as it is
    // then.
    const ErrorClass opened = open_listing(trap, reader, listing);
    if (opened == ErrorClass::None) {
      trap.run_step([&] { reader.close(); });
      break;
    }
    tell_refusal(listing, opened);
    trap.run_step([&] { console.print_line("Sorry, that name is not valid"); });
  }

  for (;;) {
    if (ask(kDestinationPrompt, destination, "the destination's name")) return 1;
    trap.run_step([&] { console.print_line(" "); });
    if (!destination.empty()) break;
    trap.run_step([&] { console.print_line("Sorry, try again"); });
    trap.run_step([&] { console.print_line(""); });
  }

  console.flush();  // nothing waits behind the load
  ErrorClass outcome = open_listing(trap, reader, listing);
  if (outcome == ErrorClass::None) {
    outcome =
        convert_listing(trap, reader, listing, files, destination, BracketSearch::FromColumn8);
  } else {
    tell_refusal(listing, outcome);
  }

  trap.run_step([&] { console.print_line(""); });
  print_outcome(trap, console, host::in_capitals(destination), outcome);
  for (std::string_view line : {"", "", " "}) trap.run_step([&] { console.print_line(line); });
  // Where the user turns for help: the distributor's seven lines, set when
  // the programs are built.
  for (std::string_view line : kContactBlock) trap.run_step([&] { console.print_line(line); });
  trap.run_step([&] { console.print_line(" "); });
  return exit_status_of(outcome);
}

}  // namespace kedra
