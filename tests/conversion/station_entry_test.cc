#include "conversion/station_entry.h"

#include <gtest/gtest.h>

#include <string>

#include "support/dots.h"
#include "support/entry_strings.h"

namespace kedra {
namespace {

using testing::dots;
using testing::extract_entry;
using testing::format_node_address;
using namespace std::string_literals;

struct EntryCase {
  const char* label;
  std::string record;
  std::string from_column8;   // node address
  std::string first_bracket;  // node address
  std::string name;
};

void PrintTo(const EntryCase& c, std::ostream* os) {
  *os << c.label;
}

class ExtractEntry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(ExtractEntry, GivesNameAndAddressForBothSearches) {
  const EntryCase& c = GetParam();
  const testing::EntryStrings by_column8 = extract_entry(c.record, BracketSearch::FromColumn8);
  const testing::EntryStrings by_first = extract_entry(c.record, BracketSearch::FirstBracket);
  EXPECT_EQ(by_column8.node_address, c.from_column8);
  EXPECT_EQ(by_first.node_address, c.first_bracket);
  EXPECT_EQ(by_column8.station_name, c.name);
  EXPECT_EQ(by_first.station_name, c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Records, ExtractEntry,
    ::testing::Values(
        // The ordinary data line.
        EntryCase{"E1", dots("3······FRONTDESK···[····1A2B]··[····1B2C3D4E]"), "00-00-1B-2C-3D-4E",
                  "00-00-1B-2C-3D-4E", "FRONTDESK"},
        // A "[" in the leading number: only the first-bracket search counts it.
        EntryCase{"E2", dots("12[A]··LAB2········[····0001]··[··00C0A1B2C3]"), "00-00-C0-A1-B2-C3",
                  "00-00-00-00-00-0[", "LAB2"},
        // No bracket at all: the field is columns 1 to 12.
        EntryCase{"E3", dots("5······GUEST"), "00-00-00-0G-UE-ST", "00-00-00-0G-UE-ST", "GUEST"},
        // The record ends with the opening bracket: an empty field.
        EntryCase{"E4", dots("8······ANNA········[····1A2B]··["), "-----", "-----", "ANNA"},
        // A blank at position 12 of the field: ten zeros.
        EntryCase{"E5", dots("9······PRINTQ······[····1A2B]··[1B2C3D4E5F]··X"), "00-00-00-00-00-00",
                  "00-00-00-00-00-00", "PRINTQ"},
        // An inner blank in the field zeroes what stands before it; one in
        // the name stays.
        EntryCase{"E6", dots("7······SALES·2·····[····1A2B]··[1B2C·3D4E5F6]"), "00-00-03-D4-E5-F6",
                  "00-00-03-D4-E5-F6", dots("SALES·2")},
        // A short field follows the zeros whole, its blanks included.
        EntryCase{"E7", dots("6······LAB·········[····1A2B]··[·1·2"), dots("00-0·-1·-2--·2"),
                  dots("00-0·-1·-2--·2"), "LAB"},
        EntryCase{"E8", "", "-----", "-----", ""},
        // A "[" in the name columns is the first bracket for both searches.
        EntryCase{"E9", dots("4······BOB[2]······[····0001]··[····0A1B2C3D]"), "00-00-00-00-00-0[",
                  "00-00-00-00-00-0[", "BOB[2]"},
        EntryCase{"E10", dots("2······ops·········[····0001]··[0000a1b2c3d4]"), "00-00-a1-b2-c3-d4",
                  "00-00-a1-b2-c3-d4", "ops"},
        // A "[" in column 8 itself is the first bracket from column 8.
        EntryCase{"BracketInColumn8", dots("1······[NET]··[····1B2C3D4E]"), "00-00-1B-2C-3D-4E",
                  "00-00-1B-2C-3D-4E", dots("[NET]··[")},
        // "[[" in the leading number: the first-bracket search takes the
        // second "[" directly after the first.
        EntryCase{"AdjacentBracketsInTheNumber",
                  dots("[[·····LABORATORY12[····1A2B]··[····1B2C3D4E]"), "00-00-1B-2C-3D-4E",
                  "00-00-0L-AB-OR-AT", "LABORATORY12"},
        // "[[" from column 8 on: both searches take the second "[".
        EntryCase{"AdjacentBracketsFromColumn8", dots("1······NAME········[[····1B2C3D4E]"),
                  "00-00-1B-2C-3D-4E", "00-00-1B-2C-3D-4E", "NAME"},
        // Name columns of blanks only.
        EntryCase{"BlankName", dots("1···················[····1A2B]··[····1B2C3D4E]"),
                  "00-00-1B-2C-3D-4E", "00-00-1B-2C-3D-4E", ""},
        // A tab at either end of the name columns stays in the name.
        EntryCase{"TabsInName", dots("1······\tNAME\t······[····1A2B]··[····1B2C3D4E]"),
                  "00-00-1B-2C-3D-4E", "00-00-1B-2C-3D-4E", "\tNAME\t"},
        // A name that runs to the end of a record shorter than 19.
        EntryCase{"NameToEnd", dots("1········AB"), dots("00-00-00-00-0·-AB"),
                  dots("00-00-00-00-0·-AB"), "AB"},
        // Shorter than 8: an empty name. From column 8 finds no bracket and
        // takes the record's first "["; the first-bracket search its second.
        EntryCase{"ShortTwoBrackets", "[1]A[BC", "1]-A[-BC---BC", "BC-----BC", ""},
        EntryCase{"ShortOneBracket", "[AB", "AB-----AB", "[A-B----AB", ""},
        EntryCase{"ShortNoBracket", dots("12·AB"), dots("00-01-2·-AB--AB"), dots("00-01-2·-AB--AB"),
                  ""},
        // A complete field and its last blank where the path of a complete
        // field hands over to the general one: at 10 it still gives twelve
        // characters, at 11 and 12 it leaves eleven and ten.
        EntryCase{"FieldLastBlankAt10", dots("1······NAME········[····1A2B]··[1B2C3D4E5·6F]"),
                  "00-00-00-00-00-6F", "00-00-00-00-00-6F", "NAME"},
        EntryCase{"FieldLastBlankAt11", dots("1······NAME········[····1A2B]··[1B2C3D4E5F·G]"),
                  "00-00-00-00-00-0G", "00-00-00-00-00-0G", "NAME"},
        EntryCase{"FieldAllBlanks", dots("1······NAME········[····1A2B]··[············]"),
                  "00-00-00-00-00-00", "00-00-00-00-00-00", "NAME"},
        // The record ends where its twelve-character field does, without
        // a closing "]".
        EntryCase{"FieldEndsTheRecord", dots("1······NAME········[····1A2B]··[····1B2C3D4E"),
                  "00-00-1B-2C-3D-4E", "00-00-1B-2C-3D-4E", "NAME"},
        // The record ends inside the field: eleven characters, the last 8
        // of them after the four zeros, a blank among them.
        EntryCase{"FieldOfEleven", dots("1······NAME········[····1A2B]··[····1B2C3D4"),
                  dots("00-00-·1-B2-C3-D4"), dots("00-00-·1-B2-C3-D4"), "NAME"},
        // Control codes are characters like any other: a tab, a NUL and 1Ah
        // are kept, before the last blank zeroed, after it in their places.
        EntryCase{"FieldControlCodes",
                  dots("1······NAME········[····1A2B]··[\t\0\x1a·\x1a\0\t1B2C3]"s),
                  "00-00-\x1a\0-\t1-B2-C3"s, "00-00-\x1a\0-\t1-B2-C3"s, "NAME"},
        EntryCase{"FieldControlCodesNoBlank",
                  dots("1······NAME········[····1A2B]··[\t\0\x1a\x7f"
                       "1B2C3D4E]"s),
                  "\t\0-\x1a\x7f-1B-2C-3D-4E"s, "\t\0-\x1a\x7f-1B-2C-3D-4E"s, "NAME"},
        // The name columns end the record (19 characters: all twelve) or
        // end one short of them.
        EntryCase{"NameColumnsEndTheRecord", dots("1······STATION1····"), "00-00-00-0S-TA-TI",
                  "00-00-00-0S-TA-TI", "STATION1"},
        EntryCase{"NameColumnsOneShort", dots("1······STATION1···"), "00-00-00-0S-TA-TI",
                  "00-00-00-0S-TA-TI", "STATION1"},
        // Twelve characters of name, no blank to remove.
        EntryCase{"NameOfTwelve", dots("1······ABCDEFGHIJKL[····1A2B]··[····1B2C3D4E]"),
                  "00-00-1B-2C-3D-4E", "00-00-1B-2C-3D-4E", "ABCDEFGHIJKL"}),
    [](const ::testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.label); });

TEST(FormatNodeAddress, PairsWorkingValuesOfEveryLength) {
  const char* expected[] = {
      "-----",
      "A-----A",
      "AB-----AB",
      "AB-C----BC",
      "AB-CD----CD",
      "AB-CD-E---DE",
      "AB-CD-EF---EF",
      "AB-CD-EF-G--FG",
      "AB-CD-EF-GH--GH",
      "AB-CD-EF-GH-I-HI",
      "AB-CD-EF-GH-IJ-IJ",
      "AB-CD-EF-GH-IJ-JK",
      "AB-CD-EF-GH-IJ-KL",
  };
  const std::string letters = "ABCDEFGHIJKL";
  for (std::size_t length = 0; length <= 12; ++length) {
    EXPECT_EQ(format_node_address(letters.substr(0, length)), expected[length])
        << "W of " << length;
  }
}

TEST(FormatNodeAddress, ZeroFillsUpToTheLastBlank) {
  EXPECT_EQ(format_node_address(dots("····1B2C3D4E")), "00-00-1B-2C-3D-4E");
  // A blank at 11 or 12 leaves a working value of 11 or 10 characters.
  EXPECT_EQ(format_node_address(dots("1B2C3D4E5F·Z")), "00-00-00-00-00-0Z");
  EXPECT_EQ(format_node_address(dots("1B2C3D4E5FZ·")), "00-00-00-00-00-00");
  // The last blank wherever it stands, with another blank before it or none.
  const char* expected[] = {
      "0B-CD-EF-GH-IJ-KL", "00-CD-EF-GH-IJ-KL", "00-0D-EF-GH-IJ-KL", "00-00-EF-GH-IJ-KL",
      "00-00-0F-GH-IJ-KL", "00-00-00-GH-IJ-KL", "00-00-00-0H-IJ-KL", "00-00-00-00-IJ-KL",
      "00-00-00-00-0J-KL", "00-00-00-00-00-KL", "00-00-00-00-00-0L", "00-00-00-00-00-00",
  };
  for (std::size_t blank = 1; blank <= 12; ++blank) {
    std::string field = "ABCDEFGHIJKL";
    field[blank - 1] = ' ';
    EXPECT_EQ(format_node_address(field), expected[blank - 1]) << blank;
    if (blank > 1) field[0] = ' ';
    EXPECT_EQ(format_node_address(field), expected[blank - 1]) << blank << " with column 1";
    // Past the twelfth character nothing counts, blanks neither.
    EXPECT_EQ(format_node_address(field + " 12 "), expected[blank - 1]) << blank << " longer";
  }
  // Nothing is tested or converted: control characters pass through.
  EXPECT_EQ(format_node_address("\x01\x02\x03\x04\x05\x06"),
            "\x01\x02-\x03\x04-\x05\x06---\x05\x06");
}

// A field shorter than twelve whose blank brings the working value to twelve
// characters, its own blanks among them: zeros, then the whole field from
// its last twelve minus X characters.
TEST(FormatNodeAddress, AShortFieldCanMakeTwelveCharacters) {
  EXPECT_EQ(format_node_address(dots("AB·CDEFGHIJ")), dots("00-0·-CD-EF-GH-IJ"));
  EXPECT_EQ(format_node_address(dots("·ABCDEFGHIJ")), dots("0·-AB-CD-EF-GH-IJ"));
}

}  // namespace
}  // namespace kedra
