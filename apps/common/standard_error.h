// What the front ends tell on standard error, the host's own channel beside
// the console (host/diagnostics.h): why a name or a file could not be used,
// and what the conversion noticed of the listing. The console's texts and
// the names file are never changed by it.
#pragma once

#include <string>
#include <string_view>

#include "conversion/listing_notes.h"
#include "errors/error_class.h"

namespace kedra {

// Tells why `name` could not be used: the host path tried and the host's
// reason (host/file_report.h), followed by `context`; where the host noted
// neither, the name as given and the message of `failure`. An empty name
// is told as such.
void tell_refusal(std::string_view name, ErrorClass failure, std::string_view context = {});

// Tells what `notes` hold of the listing whose host path is `listing_path`:
// line feeds without a carriage return, records left past the table's last
// slot, records that gave no node address from square brackets. Nothing for
// a listing that gave no cause.
void tell_listing_notes(const ListingNotes& notes, std::string_view listing_path);

// `word` as a POSIX shell takes it back: as it is where it holds only bytes
// that no shell treats specially, otherwise in single quotes.
std::string shell_quoted(std::string_view word);

}  // namespace kedra
