// What both programs do alike: the banner, the conversion run and the line
// that tells the user whether the names file was created.
#pragma once

#include <string_view>

#include "conversion/record_reader.h"
#include "conversion/station_entry.h"
#include "errors/error_class.h"
#include "host/file_system.h"
#include "runtime/console.h"
#include "runtime/error_trap.h"

namespace kedra {

inline constexpr std::string_view kAuthorshipText =
    " KEDRA v2.1 - station names for the LAN analyser";

// An empty line, " ", the authorship line and an empty line; each line is
// a step of its own.
void print_banner(ErrorTrap& trap, Console& console);

// Loads the listing `listing_name` that `listing` holds open
// (open_listing), finds its data start and writes the names file
// `destination` from it through `files` with `search`. Gives None when the
// names file was written in full, otherwise the class of the failure that
// stopped it; a listing that cannot be read to its end leaves the
// destination alone. What went wrong, and what the listing gave cause to
// say, is told on standard error.
ErrorClass convert_listing(ErrorTrap& trap, RecordReader& listing, std::string_view listing_name,
                           host::FileSystem& files, std::string_view destination,
                           BracketSearch search);

// The closing line: `shown_name`, then " file created. " when the names
// file was written in full, or " file not created: " and the message of the
// failure. Written as two texts, so that the fit test decides where the
// second begins.
void print_outcome(ErrorTrap& trap, Console& console, std::string_view shown_name,
                   ErrorClass outcome);

// The exit status of a run that got as far as writing the names file.
inline int exit_status_of(ErrorClass outcome) {
  return outcome == ErrorClass::None ? 0 : 1;
}

}  // namespace kedra
