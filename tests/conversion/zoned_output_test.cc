// The zoned output's column count and print zones over texts long enough to
// be counted a word at a time.
#include "conversion/zoned_output.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fake_file_system.h"

namespace kedra {
namespace {

using kedra::testing::FakeFileSystem;

// A control code or a carriage return anywhere in a text: the column after
// it, and the blanks that the next zone then takes.
TEST(ZonedOutput, CountsColumnsWhereverAControlCodeStands) {
  const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWX";
  for (std::size_t at = 0; at <= text.size(); ++at) {
    for (char control : {'\t', '\r', '\n', '\0'}) {
      std::string written = text;
      written.insert(at, 1, control);
      const int expected =
          control == '\r' ? static_cast<int>(text.size() - at) : static_cast<int>(text.size());

      FakeFileSystem files;
      ZonedOutput out;
      ASSERT_EQ(out.open(files, "OUT.KDR"), ErrorClass::None);
      ASSERT_EQ(out.write("12"), ErrorClass::None);
      ASSERT_EQ(out.write(written), ErrorClass::None);
      const int column = out.column();
      EXPECT_EQ(column, expected + (control == '\r' ? 0 : 2)) << at << " " << int{control};
      ASSERT_EQ(out.advance_zone(), ErrorClass::None);
      EXPECT_EQ(out.column() % ZonedOutput::kZoneWidth, 0);
      ASSERT_EQ(out.close(), ErrorClass::None);
      const auto blanks = static_cast<std::size_t>(out.column() - column);
      EXPECT_EQ(files.content("OUT.KDR"), "12" + written + std::string(blanks, ' '));
    }
  }
}

// Zones that end where a block does, and blanks that cross into the next.
TEST(ZonedOutput, ZonesAcrossBlockBoundariesKeepEveryByte) {
  for (std::size_t lead = 480; lead < 512; ++lead) {
    FakeFileSystem files;
    ZonedOutput out;
    ASSERT_EQ(out.open(files, "OUT.KDR"), ErrorClass::None);
    const std::string text(lead, 'A');
    ASSERT_EQ(out.write(text), ErrorClass::None);
    ASSERT_EQ(out.advance_zone(), ErrorClass::None);
    ASSERT_EQ(out.write("Z"), ErrorClass::None);
    ASSERT_EQ(out.close(), ErrorClass::None);
    const std::size_t zone = ZonedOutput::kZoneWidth;
    const std::size_t zone_end = (lead / zone + 1) * zone;
    EXPECT_EQ(files.content("OUT.KDR"), text + std::string(zone_end - lead, ' ') + "Z") << lead;
  }
}

}  // namespace
}  // namespace kedra
