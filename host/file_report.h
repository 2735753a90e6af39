// What the host found out about the name or file it was last given: the
// host path it tried, and, where it could not use it, its reason in the
// host's own terms (the words of its error number, or what was wrong with
// the name itself). The failure itself travels as a class, as every failure
// does; the report is noted where the host finds the cause out, and the
// front end tells it on standard error (host/diagnostics.h) with what it
// knows besides.
#pragma once

#include <string>
#include <string_view>

namespace kedra::host {

struct FileReport {
  // The host path tried ("/home/anna/STATIONS", "C:\DATA\LIST"); empty when
  // the name itself was at fault before any path was made of it.
  std::string host_path;
  // Why it could not be used; empty while nothing went wrong.
  std::string reason;
};

// Starts the report of a new name: nothing tried, nothing wrong.
void start_file_report();
// The host path being tried now; it replaces the one before.
void note_host_path(std::string path);
// Why the file or name could not be used; it replaces the reason before.
void note_reason(std::string reason);
// The host's own words for its error number, as the reason: strerror on a
// POSIX host, FormatMessage on Windows.
void note_host_error(unsigned long error_number);

const FileReport& file_report();

// The host's own words for its error number.
std::string host_error_words(unsigned long error_number);

}  // namespace kedra::host
