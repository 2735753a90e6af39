// The names file written through the host's own files, end to end: the name
// rules, the listing read back, and the destination replaced whole or not at all.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "conversion/listing_table.h"
#include "conversion/names_file_writer.h"
#include "conversion/record_reader.h"
#include "host/posix/real_file_system.h"
#include "support/error_number.h"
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
    RecordReader reader(files);
    open_listing(trap, reader, listing);
    table.load(trap, reader);  // an empty table when the listing did not open
    return write_names_file(trap, files, destination, table, find_data_start(table),
                            table.last_index(), BracketSearch::FromColumn8);
  }

  TempDir dir;
  host::RealFileSystem files;  // takes the working directory at its first name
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

// A sparse listing, whose holes the host passes over, gives the very table
// that the same bytes written out in full give: holes read as NUL bytes,
// which the reading rules drop, at a line end, inside a quoted record, in its
// closing phase and at the end of the file.
TEST_F(NamesFileOnHost, ASparseListingLoadsAsItsBytesWrittenInFull) {
  struct Piece {
    std::string data;
    off_t hole;  // bytes of a hole after the data
  };
  const std::vector<std::vector<Piece>> listings = {
      {{"title\r\n", 1 << 20}, {"1 A [x] [1]\r\n", 1 << 20}},
      {{"", 1 << 16}, {"\"quo", 8192}, {"ted\"", 8192}, {"\r", 1 << 20}, {"\n1 B\r\n", 0}},
      {{"t\r\n1 C\n", 1 << 20}, {"\r2 D\r\n", 0}},
      {{"x,", 3 * 4096}, {" 1 E\r\n", 5000}},
  };
  for (const auto& pieces : listings) {
    std::string full;
    {
      std::string path = dir / "SPARSE";
      std::FILE* out = std::fopen(path.c_str(), "wb");
      ASSERT_NE(out, nullptr);
      for (const Piece& piece : pieces) {
        std::fwrite(piece.data.data(), 1, piece.data.size(), out);
        std::fseek(out, piece.hole, SEEK_CUR);
        full += piece.data + std::string(static_cast<std::size_t>(piece.hole), '\0');
      }
      std::fclose(out);
      ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(full.size())), 0);
    }
    dir.write("DENSE", full);
    std::vector<std::string> loaded[2];
    int index = 0;
    for (const char* name : {"SPARSE", "DENSE"}) {
      RecordReader reader(files);
      auto loading = std::make_unique<ListingTable>();
      ASSERT_EQ(open_listing(trap, reader, name), ErrorClass::None);
      ASSERT_EQ(loading->load(trap, reader), ErrorClass::None);
      for (int i = 1; i <= loading->last_index(); ++i)
        loaded[index].emplace_back(loading->record(i));
      ++index;
    }
    EXPECT_EQ(loaded[0], loaded[1]) << pieces.front().data;
    EXPECT_FALSE(loaded[0].empty());
  }
}

}  // namespace
}  // namespace kedra
