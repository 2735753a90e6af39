#include "conversion/names_file_writer.h"

#include "conversion/zoned_output.h"

namespace kedra {
namespace {

void write_line(ZonedOutput& out, std::string_view text) {
  out.write_line({text});
}

// The address, a blank and the name, each in a print zone of its own.
void write_entry_line(ZonedOutput& out, const StationEntry& entry) {
  out.write_line({entry.node_address, " ", entry.station_name});
}

}  // namespace

ErrorClass write_names_file(ErrorTrap& trap, host::FileSystem& fs, std::string_view destination,
                            const ListingTable& table, int first_index, int last_index,
                            BracketSearch search) {
  ZonedOutput out;
  ErrorClass first_failure = ErrorClass::None;
  auto step = [&](auto&& body) {
    ErrorClass taken = trap.run_step(body);
    if (first_failure == ErrorClass::None) first_failure = taken;
  };

  step([&] { out.open(fs, destination); });
  step([&] { write_line(out, "$NETWORK"); });
  for (int index = first_index; index <= last_index; ++index) {
    step([&] {
      NodeAddressText address;
      write_entry_line(out, extract_entry(table.record(index), search, address));
    });
  }
  step([&] { write_line(out, "#"); });
  step([&] { write_line(out, "#Thank you for using the KEDRA v2.1 utility, "); });
  step([&] { write_line(out, kAuthorshipLine); });
  step([&] {
    // A file that missed any step is not the whole names file: it must not
    // take the destination's place.
    if (first_failure != ErrorClass::None) {
      out.discard();
      return;
    }
    out.close();
  });
  return first_failure;
}

}  // namespace kedra
