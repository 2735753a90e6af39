// The lines the front ends tell on standard error, as texts: the counts and
// record numbers of the listing's notes, a refusal where the host noted
// nothing, and the quoting of the command they give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/common/standard_error.h"
#include "host/diagnostics.h"
#include "host/file_report.h"

namespace kedra {
namespace {

using Lines = std::vector<std::string>;

// The count and the list are set apart, so a case can count more records than it names. The loop
// does not check the length of `first`, which must fit in `first_without_address`.
ListingNotes without_address(std::uint32_t count, std::vector<std::uint32_t> first) {
  ListingNotes notes;
  notes.records_without_address = count;
  for (std::size_t i = 0; i < first.size(); ++i) notes.first_without_address[i] = first[i];
  return notes;
}

TEST(ListingNotesLines, RecordsWithoutAnAddressAreCountedAndTheFirstFewNamed) {
  // Starts after the word "record" or "records" and stops before "its entry holds" or "their
  // entries hold", since both change with the count.
  const std::string tail = " of the converted range gave no node address from square brackets (";
  struct Case {
    ListingNotes notes;
    std::string expected;
  };
  // Five records with five numbers end in "9 and 12"; 40 records with the same five end in "12 and
  // more", because 35 go unnamed.
  const std::vector<Case> cases = {
      {without_address(1, {16}), "L: 1 record" + tail + "its entry holds other text): record 16"},
      {without_address(2, {3, 7}),
       "L: 2 records" + tail + "their entries hold other text): records 3 and 7"},
      {without_address(5, {3, 5, 8, 9, 12}),
       "L: 5 records" + tail + "their entries hold other text): records 3, 5, 8, 9 and 12"},
      {without_address(40, {3, 5, 8, 9, 12}),
       "L: 40 records" + tail + "their entries hold other text): records 3, 5, 8, 9, 12 and more"},
  };
  for (const Case& c : cases) {
    tell_listing_notes(c.notes, "L");
    // Taking the lines must also empty the store, or the second case would still find the first
    // one's line.
    EXPECT_EQ(host::take_told_lines(), Lines{c.expected});
  }
}

TEST(ListingNotesLines, LineFeedsAndTheLimitEachHaveALineAndACleanListingNone) {
  tell_listing_notes(ListingNotes{}, "/srv/LIST");
  EXPECT_EQ(host::take_told_lines(), Lines{});

  ListingNotes notes;
  // A count of one checks the singular wording. The space in the path shows that only the name
  // inside the command is quoted, not the one that opens the line.
  notes.bare_line_feeds = 1;
  notes.past_record_limit = true;
  tell_listing_notes(notes, "/srv/my list");
  EXPECT_EQ(host::take_told_lines(),
            (Lines{"/srv/my list: 1 line feed without a carriage return before it (Unix line "
                   "ends): a line that ends so is read as one with the next, and its station may "
                   "be lost; convert the file with: unix2dos '/srv/my list'",
                   "/srv/my list: the listing has more than 1000 records; only the first 1000 "
                   "were read"}));
}

TEST(RefusalLines, WhereTheHostNotedNothingTheNameAndTheMessageAreTold) {
  host::start_file_report();
  // With no path or reason noted yet, the line is built from the arguments: the name as given, the
  // error's message, then the suffix.
  tell_refusal("c:\\list", ErrorClass::PathFileAccessError, " (why)");
  tell_refusal("", ErrorClass::BadFileNameOrNumber);
  // These notes must follow the two refusals above, because a noted path and reason take the place
  // of the DOS name and the error's message.
  host::note_host_path("/srv/LIST");
  host::note_reason("Input/output error");
  tell_refusal("c:\\srv\\list", ErrorClass::DeviceIoError);
  EXPECT_EQ(host::take_told_lines(), (Lines{"c:\\list: Path/File access error (why)",
                                            "the name is empty", "/srv/LIST: Input/output error"}));
}

TEST(ShellQuoting, OnlyWordsThatNeedItAreQuoted) {
  EXPECT_EQ(shell_quoted("/home/anna/STATIONS"), "/home/anna/STATIONS");
  EXPECT_EQ(shell_quoted("/srv/a b"), "'/srv/a b'");
  // A single quote cannot stand inside single quotes in a shell, so the quoting closes, adds an
  // escaped quote and opens again.
  EXPECT_EQ(shell_quoted("/srv/anna's"), "'/srv/anna'\\''s'");
  EXPECT_EQ(shell_quoted("/srv/$x;*"), "'/srv/$x;*'");
  // Without the quotes an empty name would vanish from the command as a word.
  EXPECT_EQ(shell_quoted(""), "''");
}

}  // namespace
}  // namespace kedra
