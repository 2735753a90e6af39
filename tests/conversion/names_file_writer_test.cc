/*
 * Checks the bytes, block sizes, failure handling and notes of write_names_file against a fake
 * output file system. The fixture's write() fills the table from slot 1 and converts a range of
 * slots; the tests then read the outcome, the committed bytes and the log of writes from fs.state.
 * Failures are set up in that state before the write. It outlives a single write, so a test that
 * writes again through the same fs resets it first.
 */
#include "conversion/names_file_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/dots.h"
#include "support/fake_output.h"
#include "support/listing_of_records.h"

namespace kedra {
namespace {

using testing::dots;
using testing::FakeOutputFileSystem;

const std::string kTrailer =
    "#\r\n"
    "#Thank you for using the KEDRA v2.1 utility, \r\n" +
    std::string(kAuthorshipLine) + "\r\n";

std::string blanks(std::size_t count) {
  return std::string(count, ' ');
}

class NamesFileWriter : public ::testing::Test {
 protected:
  // `first` and `last` are slot numbers counted from 1, both included. Leaving `notes` null asks
  // for the file alone.
  ErrorClass write(std::vector<std::string> records, int first, int last,
                   BracketSearch search = BracketSearch::FromColumn8,
                   ListingNotes* notes = nullptr) {
    testing::assign(table, std::move(records));
    return write_names_file(trap, fs, "OUT.KDR", table, first, last, search, notes);
  }

  ErrorTrap trap;
  FakeOutputFileSystem fs;
  ListingTable table;
};

TEST_F(NamesFileWriter, WritesTheWorkedConversionByteForByte) {
  // Slots 4 to 6 are converted, so the heading lines give no entries. In "[    1B2C3D4E]" the four
  // blanks become zeros, and 00001B2C3D4E is split into pairs. "End of list" has no bracket, so
  // the address comes from its start: all up to the last blank, seven characters, turns into
  // zeros, and the last 12 - 7 = 5 characters, " list", follow. The name is read from column 8,
  // which here is "list" again.
  ErrorClass outcome = write(
      {
          dots("Stations·on·segment·4"),
          "",
          dots("Conn···Name········Network·····Node·address"),
          dots("1······FRONTDESK···[····1A2B]··[····1B2C3D4E]"),
          dots("2······LAB2········[····1A2B]··[··00C0A1B2C3]"),
          dots("End·of·list"),
      },
      4, 6);

  EXPECT_EQ(outcome, ErrorClass::None);
  EXPECT_EQ(fs.state.opened_name, "OUT.KDR");
  ASSERT_TRUE(fs.state.is_committed);
  EXPECT_EQ(fs.state.committed,
            "$NETWORK\r\n"
            "00-00-1B-2C-3D-4E" +
                blanks(25) + "FRONTDESK\r\n" + "00-00-C0-A1-B2-C3" + blanks(25) + "LAB2\r\n" +
                dots("00-00-00-0·-li-st") + blanks(25) + "list\r\n" + kTrailer);
}

TEST_F(NamesFileWriter, AnEmptyRangeGivesTheFourFixedLines) {
  // 1000 and 0 are the data start and last index of an empty table; a first slot beyond the last
  // means no entries, not an error.
  EXPECT_EQ(write({}, 1000, 0), ErrorClass::None);
  EXPECT_EQ(fs.state.committed, "$NETWORK\r\n" + kTrailer);
  EXPECT_EQ(fs.state.committed.substr(fs.state.committed.size() - 2), "\r\n");
}

struct LayoutCase {
  const char* label;
  std::string record;
  std::string address;
  // Counted from the printed width, not the bytes. Length17 has 17 + 25 = 42, so the name stands
  // at character 43. CarriageReturn counts just the nine characters after the CR, and 9 + 19 = 28
  // puts the name at 29. Tab has 17 bytes but counts 16, hence 26 blanks.
  std::size_t blanks;  // between the address and the name
  std::string name;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LayoutCase; without it a failing case would be shown as raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << c.label;
}

// The fixture is already a ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class EntryLineLayout : public NamesFileWriter, public ::testing::WithParamInterface<LayoutCase> {};

// The cases also fix how a short field is split: the sixth group takes the field's last two
// characters, even if an earlier group has them. ABCDEFG gives AB, CD, EF, G, nothing and FG. The
// blanks are written even when the name is empty.
TEST_P(EntryLineLayout, PlacesTheNameByPrintZones) {
  const LayoutCase& c = GetParam();
  ASSERT_EQ(write({c.record}, 1, 1), ErrorClass::None);
  std::string line = c.address + blanks(c.blanks) + c.name + "\r\n";
  EXPECT_EQ(fs.state.committed, "$NETWORK\r\n" + line + kTrailer);
}

// Address lengths 5 to 13 put the name at character 29, 14 to 17 at 43;
// control characters in the address are written but not counted, and a
// carriage return starts the count again.
INSTANTIATE_TEST_SUITE_P(
    Addresses, EntryLineLayout,
    ::testing::Values(
        LayoutCase{"Length5", dots("8······ANNA········[····1A2B]··["), "-----", 23, "ANNA"},
        LayoutCase{"Length13", dots("8······ANNA········[····1A2B]··[ABCDEF"), "AB-CD-EF---EF", 15,
                   "ANNA"},
        LayoutCase{"Length14", dots("8······ANNA········[····1A2B]··[ABCDEFG"), "AB-CD-EF-G--FG",
                   28, "ANNA"},
        LayoutCase{"Length17", dots("1······FRONTDESK···[····1A2B]··[····1B2C3D4E]"),
                   "00-00-1B-2C-3D-4E", 25, "FRONTDESK"},
        LayoutCase{"EmptyName", dots("1···················[····1A2B]··[····1B2C3D4E]"),
                   "00-00-1B-2C-3D-4E", 25, ""},
        LayoutCase{"ControlCode",
                   dots("1······ANNA········[····1A2B]··[\x01"
                        "BCDEFGHIJKL"),
                   "\x01"
                   "B-CD-EF-GH-IJ-KL",
                   26, "ANNA"},
        LayoutCase{"CarriageReturn", dots("1······ANNA········[····1A2B]··[ABCDE\rGHIJKL"),
                   "AB-CD-E\r-GH-IJ-KL", 19, "ANNA"},
        LayoutCase{"Tab", dots("1······ANNA········[····1A2B]··[ABCDE\tGHIJKL"),
                   "AB-CD-E\t-GH-IJ-KL", 26, "ANNA"},
        LayoutCase{"Length5EmptyName", dots("8···················[····1A2B]··["), "-----", 23, ""}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.label); });

TEST_F(NamesFileWriter, HandsTheFileBlocksOf512AndTheRestAtTheClose) {
  std::vector<std::string> records(100, dots("1······FRONTDESK···[····1A2B]··[····1B2C3D4E]"));
  ASSERT_EQ(write(records, 1, 100), ErrorClass::None);

  std::string entries;
  for (int i = 0; i < 100; ++i) entries += "00-00-1B-2C-3D-4E" + blanks(25) + "FRONTDESK\r\n";
  EXPECT_EQ(fs.state.committed, "$NETWORK\r\n" + entries + kTrailer);

  const auto& sizes = fs.state.write_sizes;
  // "$NETWORK" and its line end make 10 bytes, and an entry makes 17 + 25 + 9 + 2 = 53. The block
  // count rounds up, for the partial block written at the close. The check of that block's size
  // needs a total that is not a multiple of 512, since the remainder would then be 0.
  std::size_t total = 10 + 100 * 53 + kTrailer.size();
  ASSERT_EQ(sizes.size(), (total + 511) / 512);
  for (std::size_t i = 0; i + 1 < sizes.size(); ++i) EXPECT_EQ(sizes[i], 512u) << "block " << i;
  EXPECT_EQ(sizes.back(), total % 512);
  EXPECT_EQ(fs.state.committed.size(), total);
}

TEST_F(NamesFileWriter, BothSearchesReachTheEntries) {
  // Counting from the first bracket, in column 3, the second is the one in column 20, so the field
  // is columns 21 to 32, "    0001]  [". Its last blank is the eleventh character, which leaves
  // eleven zeros and the "[".
  std::string record = dots("12[A]··LAB2········[····0001]··[··00C0A1B2C3]");
  ASSERT_EQ(write({record}, 1, 1, BracketSearch::FirstBracket), ErrorClass::None);
  EXPECT_EQ(fs.state.committed,
            "$NETWORK\r\n00-00-00-00-00-0[" + blanks(25) + "LAB2\r\n" + kTrailer);
}

TEST_F(NamesFileWriter, ACreateThatFailsWritesNothingAndReportsItsClass) {
  fs.state.open_failure = ErrorClass::PathNotFound;
  EXPECT_EQ(write({"1"}, 1, 1), ErrorClass::PathNotFound);
  EXPECT_TRUE(fs.state.write_sizes.empty());
  EXPECT_FALSE(fs.state.is_committed);
}

TEST_F(NamesFileWriter, AFailedWriteDropsTheFileAndLaterStepsTryNothing) {
  // The heading and 30 entries come to 10 + 30 * 53 = 1600 bytes, enough for three full blocks. A
  // writer that went on after the failed second block would therefore show a third write.
  std::vector<std::string> records(30, dots("1······FRONTDESK···[····1A2B]··[····1B2C3D4E]"));
  fs.state.fail_write_number = 2;
  fs.state.write_failure = ErrorClass::DiskFull;

  EXPECT_EQ(write(records, 1, 30), ErrorClass::DiskFull);
  EXPECT_EQ(fs.state.write_sizes.size(), 2u);
  EXPECT_TRUE(fs.state.is_discarded);
  EXPECT_FALSE(fs.state.is_committed);
  EXPECT_EQ(fs.state.calls_after_end, 0);
}

TEST_F(NamesFileWriter, AFailedLastBlockOrCommitIsReported) {
  fs.state.fail_write_number = 1;  // the only block, written at the close
  fs.state.write_failure = ErrorClass::DeviceIoError;
  EXPECT_EQ(write({"1"}, 1, 1), ErrorClass::DeviceIoError);
  EXPECT_FALSE(fs.state.is_committed);

  FakeOutputFileSystem refusing;
  refusing.state.commit_failure = ErrorClass::PermissionDenied;
  // Called directly because write() is bound to `fs`; the table still holds the record "1" from
  // the write above.
  EXPECT_EQ(write_names_file(trap, refusing, "OUT.KDR", table, 1, 1, BracketSearch::FromColumn8),
            ErrorClass::PermissionDenied);
  EXPECT_FALSE(refusing.state.is_committed);
  EXPECT_TRUE(refusing.state.is_discarded);
}

// A record gives no node address from brackets when the search finds no
// bracket to open the field, so that its first twelve columns are taken; a
// field after a bracket counts however short, and no "]" is needed.
TEST_F(NamesFileWriter, NotesTheRecordsWithoutAnAddressFromBrackets) {
  struct Case {
    const char* what;
    std::string record;
    bool without_by_column8;
    bool without_by_first;
  };
  // The field opens at the second bracket found, and the search for it starts after the first.
  // When the search from column 8 finds none, the next one starts at column 1: "12[A]  LAB2" then
  // has its bracket in column 3 and counts as having an address. From the first bracket, the same
  // record has no second one and counts as without.
  const std::vector<Case> cases = {
      {"a data line", dots("1······FRONTDESK···[····1A2B]··[····1B2C3D4E]"), false, false},
      {"the trailer line", "End of list: 11 stations in 2 networks.", true, true},
      {"no bracket", dots("5······GUEST"), true, true},
      {"the empty record", "", true, true},
      {"one bracket", dots("3······NAME········[····1A2B]"), true, true},
      {"ends at the second bracket", dots("8······ANNA········[····1A2B]··["), false, false},
      {"no closing bracket", dots("8······ANNA········[····1A2B]··[1B2C"), false, false},
      {"a bracket in the number", dots("12[A]··LAB2········[····0001]··[··00C0A1B2C3]"), false,
       false},
      {"a bracket in the number, one after it", dots("12[A]··LAB2········[····0001]"), true, false},
      {"a bracket in the number alone", dots("12[A]··LAB2"), false, true},
  };
  for (const Case& c : cases) {
    for (const BracketSearch search : {BracketSearch::FromColumn8, BracketSearch::FirstBracket}) {
      const bool without =
          search == BracketSearch::FromColumn8 ? c.without_by_column8 : c.without_by_first;
      fs.state = {};
      // "head" fills slot 1, so the record under test is slot 2 and its noted number cannot be
      // mistaken for the count of 1. The record is written twice, without and with notes, to show
      // that noting leaves the bytes alone.
      ASSERT_EQ(write({"head", c.record}, 2, 2, search), ErrorClass::None);
      const std::string plain = fs.state.committed;
      fs.state = {};
      ListingNotes notes;
      ASSERT_EQ(write({"head", c.record}, 2, 2, search, &notes), ErrorClass::None);
      EXPECT_EQ(fs.state.committed, plain) << c.what;
      EXPECT_EQ(notes.records_without_address, without ? 1u : 0u) << c.what;
      EXPECT_EQ(notes.first_without_address[0], without ? 2u : 0u) << c.what;
    }
  }
}

TEST_F(NamesFileWriter, NotesTheFirstFewSlotNumbersAndTheCount) {
  const std::string data = dots("1······FRONTDESK···[····1A2B]··[····1B2C3D4E]");
  // Slots 1 to 12; slot 1 lies before the range and is not counted.
  std::vector<std::string> records = {"title", "", "", data, "", data, "", "", data, "", "", ""};
  ListingNotes notes;
  // These two fields belong to loading the listing; the writer must pass them through untouched.
  notes.bare_line_feeds = 7;
  notes.past_record_limit = true;
  ASSERT_EQ(write(records, 2, 12, BracketSearch::FromColumn8, &notes), ErrorClass::None);
  // Slots 2, 3, 5, 7, 8, 10, 11 and 12 are empty, which makes eight; the array has room for the
  // first five, while the count goes on.
  EXPECT_EQ(notes.records_without_address, 8u);
  EXPECT_EQ(notes.first_without_address, (std::array<std::uint32_t, 5>{2, 3, 5, 7, 8}));
  EXPECT_EQ(notes.bare_line_feeds, 7u);
  EXPECT_TRUE(notes.past_record_limit);

  // A later write notes afresh; the records are noted even when the file
  // cannot be made.
  fs.state = {};
  fs.state.open_failure = ErrorClass::PathNotFound;
  ASSERT_EQ(write(records, 9, 10, BracketSearch::FromColumn8, &notes), ErrorClass::PathNotFound);
  EXPECT_EQ(notes.records_without_address, 1u);
  // Slot 9 holds data and slot 10 is empty. Unused places go back to 0, which is no slot number,
  // so nothing of the earlier five remains.
  EXPECT_EQ(notes.first_without_address, (std::array<std::uint32_t, 5>{10, 0, 0, 0, 0}));
  fs.state = {};
  // An empty range clears the address notes too.
  ASSERT_EQ(write(records, 1000, 0, BracketSearch::FromColumn8, &notes), ErrorClass::None);
  EXPECT_EQ(notes.records_without_address, 0u);
  EXPECT_EQ(notes.first_without_address, (std::array<std::uint32_t, 5>{}));
}

}  // namespace
}  // namespace kedra
