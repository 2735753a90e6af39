#include "host/code_page_437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <string>

namespace kedra::host {
namespace {

// The UTF-8 form that the C library's converter gives for one code page 437
// byte; empty when it converts nothing.
std::string converted(iconv_t to_utf8, unsigned char byte) {
  char in[1] = {static_cast<char>(byte)};
  char out[8] = {};
  char* in_at = in;
  char* out_at = out;
  std::size_t in_left = 1;
  std::size_t out_left = sizeof out;
  if (::iconv(to_utf8, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1))
    return {};
  return std::string(out, sizeof out - out_left);
}

char32_t code_point_of(const std::string& utf8) {
  const auto lead = static_cast<unsigned char>(utf8[0]);
  char32_t code_point = utf8.size() == 2 ? lead & 0x1F : lead & 0x0F;
  for (std::size_t i = 1; i < utf8.size(); ++i)
    code_point = (code_point << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
  return code_point;
}

// Each of the 128 glyphs is the one the C library's own code page 437 table
// has, both ways: the byte shown, and the typed character taken back.
TEST(CodePage437, TheGlyphsAreThoseOfTheCLibrarysConverter) {
  const iconv_t to_utf8 = ::iconv_open("UTF-8", "CP437");
  if (to_utf8 == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no CP437 converter on this host";
  for (int byte = 128; byte < 256; ++byte) {
    const std::string expected = converted(to_utf8, static_cast<unsigned char>(byte));
    ASSERT_FALSE(expected.empty()) << byte;
    std::string shown;
    append_as_utf8(std::string(1, static_cast<char>(byte)), shown);
    EXPECT_EQ(shown, expected) << "byte " << byte;
    EXPECT_EQ(byte_for_glyph(code_point_of(expected)), static_cast<unsigned char>(byte))
        << "byte " << byte;
  }
  ::iconv_close(to_utf8);
}

}  // namespace
}  // namespace kedra::host
