/*
 * Builds one-line messages and passes them to host::tell. tell_refusal draws on the host's file
 * report, shared state that tells of the name last tried, so it belongs right after the failure it
 * explains. tell_listing_notes works from the counts in its notes; its three checks are
 * independent, so one listing can give up to three messages.
 */
#include "apps/common/standard_error.h"

#include <algorithm>

#include "host/diagnostics.h"
#include "host/file_report.h"

namespace kedra {
namespace {

// "1 record", "3 records".
std::string counted(std::uint64_t count, std::string_view noun) {
  std::string text = std::to_string(count) + " " + std::string(noun);
  if (count != 1) text += 's';
  return text;
}

// "11", "3 and 7", "3, 5, 8, 9 and 12", or "3, 5, 8, 9, 12 and more" where
// the count passes the numbers held.
std::string record_numbers(const ListingNotes& notes) {
  // The count can run past the numbers stored, so the smaller of the two bounds the loop and keeps
  // the index inside first_without_address.
  const std::size_t held =
      std::min<std::size_t>(notes.records_without_address, ListingNotes::kFirstFew);
  std::string text;
  for (std::size_t i = 0; i < held; ++i) {
    // " and " goes before the last number only when the list is complete. A list cut short keeps
    // the comma there, since " and more" closes it below.
    if (i > 0) text += i + 1 == held && held == notes.records_without_address ? " and " : ", ";
    text += std::to_string(notes.first_without_address[i]);
  }
  if (notes.records_without_address > held) text += " and more";
  return text;
}

}  // namespace

void tell_refusal(std::string_view name, ErrorClass failure, std::string_view context) {
  // An empty name never reaches the host: what it noted is of another name.
  if (name.empty()) {
    host::tell("the name is empty" + std::string(context));
    return;
  }
  const host::FileReport& report = host::file_report();
  // Path and reason fall back separately: a report with a path but no reason gives that path with
  // the message of the failure class.
  std::string line = report.host_path.empty() ? std::string(name) : report.host_path;
  line += ": ";
  line += report.reason.empty() ? std::string(error_message(failure)) : report.reason;
  // Nothing is put between the reason and the context, so a context has to bring its own leading
  // space, as in " (TEMPFILE is A.LST; its extension is removed)".
  line += context;
  host::tell(std::move(line));
}

void tell_listing_notes(const ListingNotes& notes, std::string_view listing_path) {
  const std::string subject = std::string(listing_path) + ": ";
  if (notes.bare_line_feeds > 0) {
    const bool one = notes.bare_line_feeds == 1;
    host::tell(subject + counted(notes.bare_line_feeds, "line feed") +
               " without a carriage return before " + (one ? "it" : "them") +
               " (Unix line ends): a line that ends so is read as one with the next, and its "
               "station may be lost; convert the file with: unix2dos " +
               shell_quoted(listing_path));
  }
  if (notes.past_record_limit) {
    host::tell(subject + "the listing has more than 1000 records; only the first 1000 were read");
  }
  if (notes.records_without_address > 0) {
    const bool one = notes.records_without_address == 1;
    host::tell(subject + counted(notes.records_without_address, "record") +
               " of the converted range gave no node address from square brackets (" +
               (one ? "its entry holds" : "their entries hold") + " other text): record" +
               (one ? " " : "s ") + record_numbers(notes));
  }
}

std::string shell_quoted(std::string_view word) {
  auto plain = [](char c) {
    // Bytes outside ASCII match none of these ranges, so a name that holds them is quoted.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("/._+,:@%=-").find(c) != std::string_view::npos;
  };
  // An empty word must not pass as plain: unquoted it would vanish from the command, while ''
  // keeps its place as an argument.
  if (!word.empty() && std::all_of(word.begin(), word.end(), plain)) return std::string(word);
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quoted part is closed, an escaped
      // quote added and a new part opened: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace kedra
