/*
 * Feeds whole entries to entry_value and compares the optional it returns: an empty string is an
 * accepted value, nullopt a refusal.
 */
#include "runtime/entry_value.h"

#include <gtest/gtest.h>

namespace kedra {
namespace {

struct ValueCase {
  const char* entry;
  std::optional<std::string> value;  // nothing: refused
};

TEST(EntryValue, Rules) {
  // A quote is special only as the first character that is not blank: in ab"c,d" it is plain text,
  // so the comma still refuses the entry.
  const ValueCase cases[] = {
      {"", ""},
      {"     ", ""},
      {"   c:\\list.txt   ", "c:\\list.txt"},
      {"a,b", std::nullopt},
      {"abc,", std::nullopt},
      {",", std::nullopt},
      {"abc  ,  ", std::nullopt},
      {"\"a,b\"", "a,b"},
      {"  \" a, b \"  ", " a, b "},
      {"\"a,b\"c", std::nullopt},
      {"\"a,b\",", std::nullopt},
      {"\"a,b", "a,b"},
      {"\"", ""},
      {"\"\"", ""},
      {"ab\"cd", "ab\"cd"},
      {"ab\"c,d\"", std::nullopt},
      {"a b  c", "a b  c"},
  };
  for (const ValueCase& c : cases) {
    EXPECT_EQ(entry_value(c.entry), c.value) << '[' << c.entry << ']';
  }
}

}  // namespace
}  // namespace kedra
