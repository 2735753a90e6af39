#include "apps/common/front_end.h"

#include <string>

#include "apps/common/standard_error.h"
#include "conversion/listing_table.h"
#include "conversion/names_file_writer.h"
#include "host/file_report.h"

namespace kedra {

void print_banner(ErrorTrap& trap, Console& console) {
  for (std::string_view line :
       {std::string_view(), std::string_view(" "), kAuthorshipText, std::string_view()}) {
    trap.run_step([&] { console.print_line(line); });
  }
}

ErrorClass convert_listing(ErrorTrap& trap, RecordReader& listing, std::string_view listing_name,
                           host::FileSystem& files, std::string_view destination,
                           BracketSearch search) {
  // The host path of the listing just opened, for what is told of it.
  const std::string& opened = host::file_report().host_path;
  const std::string listing_path = opened.empty() ? std::string(listing_name) : opened;
  ListingTable table;
  ErrorClass loaded = ErrorClass::None;
  trap.run_step([&] { loaded = table.load(trap, listing); });
  // A listing that could not be read to its end gives no names file: the
  // stations that were lost would go missing without a word.
  if (loaded != ErrorClass::None) {
    tell_refusal(listing_name, loaded);
    return loaded;
  }
  int data_start = ListingTable::kSlots;
  trap.run_step([&] { data_start = find_data_start(table); });
  int last_index = 0;
  trap.run_step([&] { last_index = table.last_index(); });
  ListingNotes notes = table.notes();
  ErrorClass written =
      write_names_file(trap, files, destination, table, data_start, last_index, search, &notes);
  tell_listing_notes(notes, listing_path);
  if (written != ErrorClass::None) tell_refusal(destination, written);
  return written;
}

void print_outcome(ErrorTrap& trap, Console& console, std::string_view shown_name,
                   ErrorClass outcome) {
  trap.run_step([&] { console.print_text(shown_name); });
  if (outcome == ErrorClass::None) {
    trap.run_step([&] { console.print_line(" file created. "); });
  } else {
    std::string reason = " file not created: ";
    reason += error_message(outcome);
    trap.run_step([&] { console.print_line(reason); });
  }
}

}  // namespace kedra
