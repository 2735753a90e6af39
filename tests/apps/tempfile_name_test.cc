/*
 * Pins down how a TEMPFILE string is found in an environment block and how a listing name is
 * derived from it. The first two tests go through search(), which builds the null-terminated
 * pointer array that find_tempfile_entry takes. The others hand entries straight to
 * tempfile_value, so that finding and cutting are checked apart.
 */
#include "apps/kedraf/tempfile_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/step_failure.h"

namespace kedra {
namespace {

std::string search(const std::vector<std::string>& strings) {
  // The pointers borrow the characters of `strings`, so they hold only while it stays unchanged.
  std::vector<const char*> environment;
  for (const auto& s : strings) environment.push_back(s.c_str());
  environment.push_back(nullptr);
  return find_tempfile_entry(environment.data());
}

TEST(TempfileEntry, FirstStringBeginningWithTheNameInStoredOrder) {
  EXPECT_EQ(search({}), "");
  EXPECT_EQ(search({"PATH=/bin", "TEMPFILE=C:\\A.TXT"}), "TEMPFILE=C:\\A.TXT");
  EXPECT_EQ(search({"TEMPFILE2=C:\\B.TXT", "TEMPFILE=C:\\A.TXT"}), "TEMPFILE2=C:\\B.TXT");
  EXPECT_EQ(search({"TEMPFILE=C:\\A.TXT", "TEMPFILE2=C:\\B.TXT"}), "TEMPFILE=C:\\A.TXT");
  EXPECT_EQ(search({"tempfile=C:\\LIST", " TEMPFILE=C:\\LIST", "TEMPFIL"}), "");
  EXPECT_EQ(search({"TEMPFILE"}), "TEMPFILE");
}

TEST(TempfileEntry, OnlyTheFirst255StringsAreSearched) {
  // With 254 fillers the entry is string 255, the last one looked at; the insertion below moves it
  // to 256.
  std::vector<std::string> strings(254, "X=1");
  strings.push_back("TEMPFILE=LAST");
  EXPECT_EQ(search(strings), "TEMPFILE=LAST");
  strings.insert(strings.begin(), "Y=2");
  EXPECT_EQ(search(strings), "");
}

TEST(TempfileValue, WorkedDerivations) {
  struct Case {
    const char* entry;
    const char* listing;
  };
  // Nine characters go whatever they are, so TEMPFILE2 leaves its equals sign. The last dot cuts,
  // even in a directory name, unless it comes first.
  const Case cases[] = {
      {"TEMPFILE=C:\\DATA\\LIST.TXT", "C:\\DATA\\LIST"},
      {"TEMPFILE=C:\\DATA\\LIST", "C:\\DATA\\LIST"},
      {"TEMPFILE=C:\\OLD.DIR\\LIST", "C:\\OLD"},
      {"TEMPFILE=C:\\OLD.DIR\\LIST.TXT", "C:\\OLD.DIR\\LIST"},
      {"TEMPFILE=A.B.C", "A.B"},
      {"TEMPFILE=LIST.", "LIST"},
      {"TEMPFILE=.TXT", ".TXT"},
      {"TEMPFILE2=C:\\B.TXT", "=C:\\B"},
      {"TEMPFILE=", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(remove_extension(tempfile_value(c.entry)), c.listing) << c.entry;
  }
}

TEST(TempfileValue, AnEntryShorterThanNineIsAnIllegalCount) {
  for (const char* entry : {"", "TEMPFILE"}) {
    try {
      (void)tempfile_value(entry);
      ADD_FAILURE() << entry;
    } catch (const StepFailure& failure) {
      EXPECT_EQ(failure.error_class(), ErrorClass::IllegalFunctionCall);
    }
  }
}

}  // namespace
}  // namespace kedra
