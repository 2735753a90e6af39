// The names file written through the host's own files, end to end: the name
// rules, the listing read back, and the destination replaced whole or not at all.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "conversion/listing_table.h"
#include "conversion/names_file_writer.h"
#include "conversion/record_reader.h"
#include "support/temp_dir.h"

namespace kedra {
namespace {

using testing::TempDir;

const std::string kListing =
    "Stations on segment 4\r\n"
    "\r\n"
    "Conn   Name        Network     Node address\r\n"
    "1      FRONTDESK   [    1A2B]  [    1B2C3D4E]\r\n"
    "2      LAB2        [    1A2B]  [  00C0A1B2C3]\r\n"
    "End of list\r\n";

const std::string kNamesFile =
    "$NETWORK\r\n"
    "00-00-1B-2C-3D-4E                         FRONTDESK\r\n"
    "00-00-C0-A1-B2-C3                         LAB2\r\n"
    "00-00-00-0 -li-st                         list\r\n"
    "#\r\n"
    "#Thank you for using the KEDRA v2.1 utility, \r\n" +
    std::string(kAuthorshipLine) + "\r\n";

std::set<std::string> entries_of(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

class NamesFileOnHost : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
  }
  void TearDown() override { std::filesystem::current_path(old_cwd_); }

  // Converts the listing `listing` into `destination`, as a front end does.
  ErrorClass convert(std::string_view listing, std::string_view destination) {
    RecordReader reader(host::real_file_system());
    table.load(trap, reader, listing);
    return write_names_file(trap, host::real_file_system(), destination, table,
                            find_data_start(table), table.last_index(), BracketSearch::FromColumn8);
  }

  TempDir dir;
  ErrorTrap trap;
  ListingTable table;

 private:
  std::filesystem::path old_cwd_;
};

TEST_F(NamesFileOnHost, ANewFileIsCreatedUnderItsNameInCapitals) {
  dir.write("LIST.TXT", kListing);
  EXPECT_EQ(convert("list.txt", "out.kdr"), ErrorClass::None);
  EXPECT_EQ(dir.read("OUT.KDR"), kNamesFile);
  EXPECT_EQ(entries_of(dir.path()), (std::set<std::string>{"LIST.TXT", "OUT.KDR"}));
}

TEST_F(NamesFileOnHost, AnExistingFileOfAnotherCaseIsReplacedWhole) {
  dir.write("LIST.TXT", kListing);
  dir.write("out.kdr", std::string(100000, 'x'));
  EXPECT_EQ(convert("LIST.TXT", "OUT.KDR"), ErrorClass::None);
  EXPECT_EQ(dir.read("out.kdr"), kNamesFile);
  EXPECT_EQ(entries_of(dir.path()), (std::set<std::string>{"LIST.TXT", "out.kdr"}));
}

TEST_F(NamesFileOnHost, TheListingAsItsOwnDestinationIsReplaced) {
  dir.write("LIST.TXT", kListing);
  EXPECT_EQ(convert("LIST.TXT", "LIST.TXT"), ErrorClass::None);
  EXPECT_EQ(dir.read("LIST.TXT"), kNamesFile);
}

TEST_F(NamesFileOnHost, AMissingDirectoryGivesNoFile) {
  dir.write("LIST.TXT", kListing);
  EXPECT_EQ(convert("LIST.TXT", "NODIR\\OUT.KDR"), ErrorClass::PathNotFound);
  EXPECT_EQ(entries_of(dir.path()), std::set<std::string>{"LIST.TXT"});
}

TEST_F(NamesFileOnHost, AReadOnlyDestinationStaysAsItWas) {
  dir.write("LIST.TXT", kListing);
  std::string old = dir.write("OUT.KDR", "old names");
  ASSERT_EQ(::chmod(old.c_str(), 0444), 0);
  EXPECT_EQ(convert("LIST.TXT", "OUT.KDR"), ErrorClass::PathFileAccessError);
  EXPECT_EQ(dir.read("OUT.KDR"), "old names");
  EXPECT_EQ(entries_of(dir.path()), (std::set<std::string>{"LIST.TXT", "OUT.KDR"}));
}

// The medium fills up while a listing is written over itself: the listing
// survives whole, no temporary file is left, and the writer says why.
TEST_F(NamesFileOnHost, AFullMediumLeavesTheListingThatWasItsDestination) {
  std::string listing;
  for (int i = 1; i <= 1000; ++i) {
    listing += std::to_string(i) + "      STATION     [    1A2B]  [    1B2C3D4E]\r\n";
  }
  dir.write("LIST.TXT", listing);

  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct rlimit limit = {4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::_exit(error_number(convert("LIST.TXT", "LIST.TXT")));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), error_number(ErrorClass::DiskFull));
  EXPECT_EQ(dir.read("LIST.TXT"), listing);
  EXPECT_EQ(entries_of(dir.path()), std::set<std::string>{"LIST.TXT"});
}

}  // namespace
}  // namespace kedra
