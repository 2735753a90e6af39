// The zoned output's column count and print zones over texts long enough to
// be counted a word at a time.
#include "conversion/zoned_output.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "support/fake_file_system.h"

namespace kedra {
namespace {

using kedra::testing::FakeFileSystem;

// "12", a text of 24 characters with a control code inserted, then the
// blanks to the next zone, which show the column the text ended in.
std::string written_with_zone(const std::string& text) {
  FakeFileSystem files;
  ZonedOutput out;
  out.open(files, "OUT.KDR");
  out.write("12");
  out.write(text);
  out.advance_zone();
  out.close();
  return files.content("OUT.KDR");
}

// A control code or a carriage return anywhere in a text: a tab, an LF or a
// NUL leaves the count at 26, two blanks short of the zone at 28; after a
// CR only the characters after it count.
TEST(ZonedOutput, CountsColumnsWhereverAControlCodeStands) {
  const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWX";
  // The blanks after a CR inserted at 0, 1, ... 24: the column is 24 - at.
  constexpr std::array<int, 25> kBlanksAfterReturn = {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 1, 2,
                                                      3, 4, 5, 6, 7, 8, 9,  10, 11, 12, 13, 14};
  for (std::size_t at = 0; at <= text.size(); ++at) {
    for (char control : {'\t', '\r', '\n', '\0'}) {
      std::string with_control = text;
      with_control.insert(at, 1, control);
      const int blanks = control == '\r' ? kBlanksAfterReturn[at] : 2;
      EXPECT_EQ(written_with_zone(with_control),
                "12" + with_control + std::string(static_cast<std::size_t>(blanks), ' '))
          << at << " " << int{control};
    }
  }
}

// Zones that end where a block does, and blanks that cross into the next.
TEST(ZonedOutput, ZonesAcrossBlockBoundariesKeepEveryByte) {
  struct Case {
    std::size_t lead;
    std::size_t blanks;
  };
  for (Case c : {Case{480, 10}, Case{489, 1}, Case{490, 14}, Case{497, 7}, Case{500, 4},
                 Case{502, 2}, Case{504, 14}, Case{510, 8}, Case{511, 7}}) {
    FakeFileSystem files;
    ZonedOutput out;
    out.open(files, "OUT.KDR");
    const std::string text(c.lead, 'A');
    out.write(text);
    out.advance_zone();
    out.write("Z");
    out.close();
    EXPECT_EQ(files.content("OUT.KDR"), text + std::string(c.blanks, ' ') + "Z") << c.lead;
  }
}

}  // namespace
}  // namespace kedra
