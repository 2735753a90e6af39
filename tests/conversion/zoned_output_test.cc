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

// Short texts, which are read as overlapping words or byte by byte: a
// control code at any place of a text of 1 to 17 characters counts as none,
// a CR sets the count back.
TEST(ZonedOutput, CountsShortTextsWhereverAControlCodeStands) {
  for (std::size_t length = 1; length <= 17; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (char control : {'\t', '\r', '\x1f'}) {
        std::string text(length, 'A');
        text[at] = control;
        const std::size_t column =
            control == '\r' ? length - at - 1 : 2 + length - 1;  // after the "12"
        EXPECT_EQ(written_with_zone(text), "12" + text + std::string(14 - column % 14, ' '))
            << length << " " << at << " " << int{control};
      }
    }
  }
}

// A line written in one call is the line written piece by piece, wherever
// in the block it begins: also where it crosses into the next block, and
// when it is longer than a block.
TEST(ZonedOutput, ALineInOneCallIsTheLineWrittenPieceByPiece) {
  struct Line {
    std::string first, second, third;
  };
  for (const Line& line : {Line{"00-00-1B-2C-3D-4E", " ", "FRONTDESK"}, Line{"0A\tB", "", "\rX"},
                           Line{std::string(30, 'L'), "Y", std::string(20, 'Z')},
                           Line{std::string(600, 'L'), "\tY", "Z"}}) {
    for (std::size_t lead = 0; lead < 2 * ZonedOutput::kBlockSize; ++lead) {
      FakeFileSystem files;
      ZonedOutput out;
      out.open(files, "ONE.KDR");
      out.write(std::string(lead, 'A'));
      out.write_line({line.first, line.second, line.third});
      out.write_line({line.third});
      out.close();
      out.open(files, "PIECES.KDR");
      out.write(std::string(lead, 'A'));
      out.write(line.first);
      out.advance_zone();
      out.write(line.second);
      out.advance_zone();
      out.write(line.third);
      out.line_end();
      out.write(line.third);
      out.line_end();
      out.close();
      EXPECT_EQ(files.content("ONE.KDR"), files.content("PIECES.KDR")) << lead;
    }
  }
}

}  // namespace
}  // namespace kedra
