#include "conversion/names_file_writer.h"

#include <cstdint>

#include "conversion/zoned_output.h"

namespace kedra {
namespace {

void write_line(ZonedOutput& out, std::string_view text) {
  out.write_line({text});
}

// The address, a blank and the name, each in a print zone of its own.
void write_entry_line(ZonedOutput& out, const StationEntry& entry) {
  out.write_entry_line(entry.node_address, entry.station_name);
}

// Notes record `index` as one without an address from brackets.
void note_without_address(ListingNotes& notes, int index) {
  if (notes.records_without_address < notes.first_without_address.size()) {
    notes.first_without_address[notes.records_without_address] = static_cast<std::uint32_t>(index);
  }
  ++notes.records_without_address;
}

}  // namespace

ErrorClass write_names_file(ErrorTrap& trap, host::FileSystem& fs, std::string_view destination,
                            const ListingTable& table, int first_index, int last_index,
                            BracketSearch search, ListingNotes* notes) {
  ListingNotes unused;
  ListingNotes& noted = notes ? *notes : unused;
  noted.records_without_address = 0;
  noted.first_without_address.fill(0);
  ZonedOutput out;
  ErrorClass first_failure = ErrorClass::None;
  auto step = [&](auto&& body) {
    const ErrorClass taken = trap.run_step(body);
    if (taken != ErrorClass::None && first_failure == ErrorClass::None) first_failure = taken;
  };

  step([&] { out.open(fs, destination); });
  step([&] { write_line(out, "$NETWORK"); });
  for (int index = first_index; index <= last_index; ++index) {
    step([&] {
      NodeAddressText address;
      const StationEntry entry = extract_entry(table.record(index), search, address);
      if (!entry.address_from_brackets) note_without_address(noted, index);
      write_entry_line(out, entry);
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
