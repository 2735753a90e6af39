#include "host/posix/temporary_name.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

namespace kedra::host {
namespace {

TEST(TemporaryNameTest, IsSixteenHexDigitsBetweenThePrefixAndTheExtension) {
  EXPECT_TRUE(std::regex_match(temporary_name(), std::regex(R"(\.kedra-[0-9a-f]{16}\.tmp)")));
}

TEST(TemporaryNameTest, NamesInARowDiffer) {
  std::set<std::string> names;
  for (int i = 0; i < 1000; ++i) names.insert(temporary_name());
  EXPECT_EQ(names.size(), 1000u);
}

// The last source, where the host gives no random byte at all: never a
// constant, never the same twice in a row, and its bits spread over the
// whole word (each of the 64 is set in some values and clear in others).
TEST(TemporaryNameTest, MixedBitsDifferAtEachCallAndCoverEveryBit) {
  std::set<std::uint64_t> seen;
  std::uint64_t ever_set = 0;
  std::uint64_t ever_clear = 0;
  for (int i = 0; i < 10000; ++i) {
    const std::uint64_t bits = mixed_bits();
    seen.insert(bits);
    ever_set |= bits;
    ever_clear |= ~bits;
  }
  EXPECT_EQ(seen.size(), 10000u);
  EXPECT_EQ(ever_set, ~std::uint64_t{0});
  EXPECT_EQ(ever_clear, ~std::uint64_t{0});
}

}  // namespace
}  // namespace kedra::host
