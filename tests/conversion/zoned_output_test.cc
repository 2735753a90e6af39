// The zoned output's column count and print zones, through whole lines: a
// control code wherever it stands in a text, long or short, and lines that
// begin anywhere in a block.
#include "conversion/zoned_output.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/step_failure.h"
#include "support/fake_file_system.h"

namespace kedra {
namespace {

using kedra::testing::FakeFileSystem;

// The file that a line of `first` and "Z" makes: the blanks before the "Z"
// show the column that `first` ended in. `first` is kept on the heap at its
// own length, so that a read past it is seen.
std::string written_before_zone(std::string_view first) {
  const std::vector<char> stored(first.begin(), first.end());
  FakeFileSystem files;
  ZonedOutput out;
  out.open(files, "OUT.KDR");
  out.write_line({std::string_view(stored.data(), stored.size()), "Z"});
  out.close();
  return files.content("OUT.KDR");
}

// A line as the zone rules make it, byte by byte.
std::string zoned_line(const std::vector<std::string>& items) {
  std::string line;
  unsigned column = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i != 0) {
      const unsigned blanks = 14 - column % 14;
      line.append(blanks, ' ');
      column += blanks;
    }
    for (char c : items[i]) {
      line += c;
      if (static_cast<unsigned char>(c) >= 32) {
        ++column;
      } else if (c == '\r') {
        column = 0;
      }
    }
  }
  return line + "\r\n";
}

// A control code or a carriage return anywhere in a text: a tab, an LF or a
// NUL leaves the count at 26, two blanks short of the zone at 28; after a
// CR only the characters after it count.
TEST(ZonedOutput, CountsColumnsWhereverAControlCodeStands) {
  const std::string text = "12ABCDEFGHIJKLMNOPQRSTUVWX";
  // The blanks after a CR inserted at 2, 3, ... 26: the column is 26 - at.
  constexpr std::array<int, 25> kBlanksAfterReturn = {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 1, 2,
                                                      3, 4, 5, 6, 7, 8, 9,  10, 11, 12, 13, 14};
  for (std::size_t at = 2; at <= text.size(); ++at) {
    for (char control : {'\t', '\r', '\n', '\0'}) {
      std::string with_control = text;
      with_control.insert(at, 1, control);
      const int blanks = control == '\r' ? kBlanksAfterReturn[at - 2] : 2;
      EXPECT_EQ(written_before_zone(with_control),
                with_control + std::string(static_cast<std::size_t>(blanks), ' ') + "Z\r\n")
          << at << " " << int{control};
    }
  }
}

// Short texts: a control code at any place of a text of 1 to 17 characters
// counts as none,
// a CR sets the count back; a text without one counts every character.
TEST(ZonedOutput, CountsShortTextsWhereverAControlCodeStands) {
  for (std::size_t length = 1; length <= 17; ++length) {
    const std::string plain(length, 'A');
    EXPECT_EQ(written_before_zone(plain), plain + std::string(14 - length % 14, ' ') + "Z\r\n")
        << length;
    for (std::size_t at = 0; at < length; ++at) {
      for (char control : {'\t', '\r', '\x1f'}) {
        std::string text = plain;
        text[at] = control;
        const std::size_t column = control == '\r' ? length - at - 1 : length - 1;
        EXPECT_EQ(written_before_zone(text), text + std::string(14 - column % 14, ' ') + "Z\r\n")
            << length << " " << at << " " << int{control};
      }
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
    const std::string text(c.lead, 'A');
    EXPECT_EQ(written_before_zone(text), text + std::string(c.blanks, ' ') + "Z\r\n") << c.lead;
  }
}

// A line is the same bytes wherever in the block it begins: also where it
// reaches the block's end or crosses into the next block, and when it is
// longer than a block.
TEST(ZonedOutput, ALineIsTheSameWhereverItBegins) {
  for (const std::vector<std::string>& line :
       {std::vector<std::string>{"00-00-1B-2C-3D-4E", " ", "FRONTDESK"},
        std::vector<std::string>{"0A\tB", "", "\rX"},
        std::vector<std::string>{std::string(30, 'L'), "Y", std::string(20, 'Z')},
        std::vector<std::string>{std::string(600, 'L'), "\tY", "Z"}}) {
    for (std::size_t lead = 0; lead < 2 * ZonedOutput::kBlockSize; ++lead) {
      FakeFileSystem files;
      ZonedOutput out;
      out.open(files, "OUT.KDR");
      const std::string leading(lead, 'A');
      out.write_line({leading});
      out.write_line({line[0], line[1], line[2]});
      out.write_line({line[2]});
      out.close();
      EXPECT_EQ(files.content("OUT.KDR"),
                zoned_line({leading}) + zoned_line(line) + zoned_line({line[2]}))
          << lead;
    }
  }
}

// An entry line is the line of its address, " " and its name, wherever it
// begins: before the block's end, ending exactly at it, across it at every
// byte, and at the next block's start. The addresses are those the layout
// of addresses without control codes takes (5, 13, 14, 17 and 27
// characters) and those it hands to the general layout (a tab, a CR, a
// NUL, two zones or more); the names are empty, short and up to and past
// the length it copies in fixed steps. Each item is kept on the heap at its
// own length, so that a read past it is seen.
TEST(ZonedOutput, AnEntryLineIsTheLineOfItsThreeItemsWhereverItBegins) {
  const std::vector<std::string> addresses = {
      "",
      "-----",
      "AB-CD-EF---EF",
      "AB-CD-EF-G--FG",
      "00-00-1B-2C-3D-4E",
      std::string(27, 'A'),
      std::string(28, 'A'),
      std::string(31, 'A'),
      "00-00-1B-2C-3D-4\t",
      "AB-CD-E\r-GH-IJ-KL",
      "AB-CD-EF-GH-IJ-K\x1f",
      std::string("00-00-\0B-2C-3D-4E", 17),
      "\t" + std::string(26, 'A'),
      std::string(26, 'A') + "\r",
  };
  const std::vector<std::string> names = {
      "",      "A", "FRONTDESK", std::string(12, 'N'), std::string(32, 'N'), std::string(33, 'N'),
      "\rNAME"};
  constexpr std::size_t kBlock = ZonedOutput::kBlockSize;
  for (const std::string& address : addresses) {
    for (const std::string& name : names) {
      const std::string line = zoned_line({address, " ", name});
      const std::vector<char> stored_address(address.begin(), address.end());
      const std::vector<char> stored_name(name.begin(), name.end());
      // Where the line begins: at the file's start, then from a few bytes
      // before it reaches the block's end to the next block's start (a line
      // before it takes two bytes at the least).
      std::vector<std::size_t> starts = {0};
      for (std::size_t at = kBlock - line.size() - 3; at <= kBlock; ++at) starts.push_back(at);
      for (std::size_t at : starts) {
        FakeFileSystem files;
        ZonedOutput out;
        out.open(files, "OUT.KDR");
        std::string expected;
        if (at != 0) {
          const std::string leading(at - 2, 'A');
          out.write_line({leading});
          expected = zoned_line({leading});
        }
        out.write_entry_line({stored_address.data(), stored_address.size()},
                             {stored_name.data(), stored_name.size()});
        out.write_line({"Z"});
        out.close();
        EXPECT_EQ(files.content("OUT.KDR"), expected + line + zoned_line({"Z"}))
            << ::testing::PrintToString(address) << " " << ::testing::PrintToString(name) << " at "
            << at;
      }
    }
  }
}

// A block goes to the file as soon as a line fills it: with a file that
// takes no write, the entry line that ends one byte short of the block's end
// is written, and the one that ends at it or past it fails.
TEST(ZonedOutput, AnEntryLineThatFillsTheBlockHandsItOn) {
  for (const std::string address : {"00-00-1B-2C-3D-4E", "00-00-1B-2C-3D-4\t"}) {
    const std::string line = zoned_line({address, " ", "FRONTDESK"});
    for (std::size_t end :
         {ZonedOutput::kBlockSize - 1, ZonedOutput::kBlockSize, ZonedOutput::kBlockSize + 1}) {
      FakeFileSystem files;
      files.file("OUT.KDR").write_limit = 0;
      ZonedOutput out;
      out.open(files, "OUT.KDR");
      out.write_line({std::string(end - line.size() - 2, 'A')});
      if (end < ZonedOutput::kBlockSize) {
        EXPECT_NO_THROW(out.write_entry_line(address, "FRONTDESK")) << end;
      } else {
        EXPECT_THROW(out.write_entry_line(address, "FRONTDESK"), StepFailure) << end;
      }
    }
  }
}

// An entry line to a file that is not open, or no longer open, fails as
// every other line does.
TEST(ZonedOutput, AnEntryLineNeedsAnOpenFile) {
  ZonedOutput out;
  EXPECT_THROW(out.write_entry_line("00-00-1B-2C-3D-4E", "FRONTDESK"), StepFailure);
  FakeFileSystem files;
  out.open(files, "OUT.KDR");
  out.close();
  EXPECT_THROW(out.write_entry_line("00-00-1B-2C-3D-4E", "FRONTDESK"), StepFailure);
}

}  // namespace
}  // namespace kedra
