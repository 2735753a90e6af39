// Loading a listing into the table, and where its data starts.
#include "conversion/listing_table.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "conversion/record_reader.h"
#include "host/posix/real_file_system.h"
#include "runtime/error_trap.h"
#include "support/fake_file_system.h"
#include "support/listing_of_records.h"
#include "support/temp_dir.h"

namespace kedra {
namespace {

using kedra::testing::FakeFileSystem;

std::string lines(int count, const std::string& stem, const std::string& line_end = "\r\n") {
  std::string text;
  for (int i = 1; i <= count; ++i) text += stem + std::to_string(i) + line_end;
  return text;
}

class ListingTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    trap_.install([this] { ++not_found_actions_; });
  }

  // Loads the listing LIST.TXT holding `content`; the table is kept on the
  // heap, as a run keeps it for its whole length.
  ErrorClass load(std::string content) {
    files_.add_file("LIST.TXT", std::move(content));
    return load_name("LIST.TXT");
  }
  ErrorClass load_name(std::string_view name) {
    RecordReader reader(files_);
    const ErrorClass opened = open_listing(trap_, reader, name);
    const ErrorClass loaded = table_->load(trap_, reader);
    EXPECT_EQ(files_.read_log().open_files, 0);
    return opened != ErrorClass::None ? opened : loaded;
  }
  // The records 1 to E.
  std::vector<std::string> loaded() const {
    std::vector<std::string> records;
    for (int i = 1; i <= table_->last_index(); ++i) records.emplace_back(table_->record(i));
    return records;
  }

  FakeFileSystem files_;
  ErrorTrap trap_;
  int not_found_actions_ = 0;
  std::unique_ptr<ListingTable> table_ = std::make_unique<ListingTable>();
};

TEST_F(ListingTableTest, HeaderLinesThenDataLines) {
  load("STATION LIST\r\n\r\nNo.    Name\r\n  1    ALPHA   [x] [1]\r\n2,BETA\r\n\r\nend\r\n");
  EXPECT_EQ(loaded(), (std::vector<std::string>{"STATION LIST", "", "No.    Name",
                                                "1    ALPHA   [x] [1]", "2", "BETA", "", "end"}));
  EXPECT_EQ(find_data_start(*table_), 4);
  EXPECT_EQ(table_->record(9), "");
  EXPECT_EQ(table_->record(1000), "");
}

TEST_F(ListingTableTest, Bounds) {
  struct Case {
    const char* what;
    std::string content;
    int start;
    int last;
  };
  const std::vector<Case> cases = {
      {"1200 records", lines(1200, "R"), 1000, 1000},
      {"1200 records with data", "T\r\n" + lines(1199, ""), 2, 1000},
      {"1000 records without a digit", lines(1000, "R"), 1000, 1000},
      {"20 records without a digit", lines(20, "R"), 1000, 20},
      {"empty", "", 1000, 0},
      {"only 1Ah", "\x1A", 1000, 0},
      {"one more CR LF", "1 A\r\n\r\n", 1, 2},
      {"spaces after the last line end", "X\r\n1 A\r\n   ", 2, 3},
      {"not data: letters, signs, points", "A1\r\n-1\r\n+1\r\n.5\r\n\r\n 7\r\n", 6, 6},
      {"data that begins with 9; the bytes beside the digits are none", "T\r\n/1\r\n:9\r\n9 A\r\n",
       4, 4},
  };
  for (const Case& c : cases) {
    table_ = std::make_unique<ListingTable>();
    load(c.content);
    EXPECT_EQ(find_data_start(*table_), c.start) << c.what;
    EXPECT_EQ(table_->last_index(), c.last) << c.what;
  }
}

TEST_F(ListingTableTest, TheRecordsPast1000AreNotRead) {
  load(lines(1200, "R"));
  EXPECT_EQ(table_->record(1000), "R1000");
  EXPECT_LT(files_.read_log().bytes_given, files_.content("LIST.TXT").size());
}

// Loading notes whether records were left past slot 1000 (anything but
// spaces before the end of the data, an empty line too, since it is a
// record) and how many bare LFs it read, and the table stays as it is.
TEST_F(ListingTableTest, NotesRecordsPast1000AndBareLineFeeds) {
  struct Case {
    const char* what;
    std::string content;
    int last;
    bool past_limit;
    std::uint64_t bare;
  };
  const std::vector<Case> cases = {
      {"999 records", lines(999, "R"), 999, false, 0},
      {"exactly 1000 records", lines(1000, "R"), 1000, false, 0},
      {"1000 records, the last without a line end", lines(999, "R") + "R1000", 1000, false, 0},
      {"1000 records, then spaces", lines(1000, "R") + "     ", 1000, false, 0},
      {"1000 records, then 1Ah and more", lines(1000, "R") + "\x1A" + lines(5, "S"), 1000, false,
       0},
      {"1000 records, then an empty line", lines(1000, "R") + "\r\n", 1000, true, 0},
      {"1000 records, then spaces and empty lines", lines(1000, "R") + "  \r\n \r\n", 1000, true,
       0},
      {"1001 records", lines(1001, "R"), 1000, true, 0},
      {"1200 records", lines(1200, "R"), 1000, true, 0},
      {"LF lines past 1000: not read, not counted", lines(1000, "R") + "A\nB\n", 1000, true, 0},
      {"LF lines", "T\nU\n1 A\r\n", 1, false, 2},
      {"1200 LF lines are one record", lines(1200, "S", "\n"), 1, false, 1200},
  };
  for (const Case& c : cases) {
    table_ = std::make_unique<ListingTable>();
    EXPECT_EQ(load(c.content), ErrorClass::None) << c.what;
    EXPECT_EQ(table_->last_index(), c.last) << c.what;
    EXPECT_EQ(table_->notes().past_record_limit, c.past_limit) << c.what;
    EXPECT_EQ(table_->notes().bare_line_feeds, c.bare) << c.what;
    EXPECT_EQ(table_->notes().records_without_address, 0u) << c.what;
  }
  // A second load starts its notes afresh.
  load(lines(5, "R"));
  EXPECT_FALSE(table_->notes().past_record_limit);
  EXPECT_EQ(table_->notes().bare_line_feeds, 0u);
}

// The look past slot 1000 reads at most the next block, and a device that
// refuses that read leaves the load and its table as they were.
TEST_F(ListingTableTest, TheLookPast1000ChangesNothingOfTheLoad) {
  // The first 1000 records fill 12 blocks exactly.
  const std::string first_1000 = std::string(256, 'H') + "\r\n" + lines(999, "R");
  ASSERT_EQ(first_1000.size(), 12u * RecordReader::kBlockSize);
  FakeFileSystem::File& file = files_.add_file("LIST.TXT", first_1000 + lines(300, "S"));
  const int reads_before = files_.read_log().reads;
  EXPECT_EQ(load_name("LIST.TXT"), ErrorClass::None);
  EXPECT_EQ(files_.read_log().reads - reads_before, 13);
  EXPECT_TRUE(table_->notes().past_record_limit);
  const std::vector<std::string> records = loaded();

  file.refuse_read = [](int read) {
    return read == 13 ? ErrorClass::DeviceIoError : ErrorClass::None;
  };
  table_ = std::make_unique<ListingTable>();
  EXPECT_EQ(load_name("LIST.TXT"), ErrorClass::None);
  EXPECT_FALSE(table_->notes().past_record_limit);
  EXPECT_EQ(loaded(), records);
  EXPECT_EQ(table_->record(1000), "R999");
  EXPECT_EQ(not_found_actions_, 0);
}

// A record that fails by the reading rules (nothing but spaces left) leaves
// its slot empty, and loading goes on; a read that the host refuses, or a
// record there is no storage for, ends loading and fails it, since the table
// is then no longer the listing.
TEST_F(ListingTableTest, ARuleFailureLeavesAnEmptySlotARefusedReadFailsTheLoad) {
  EXPECT_EQ(load("X\r\n1 A\r\n   "), ErrorClass::None);
  EXPECT_EQ(loaded(), (std::vector<std::string>{"X", "1 A", ""}));

  // The second block is refused once, while the first record looks past its
  // CR: nothing after it is read.
  FakeFileSystem::File& file = files_.add_file("LIST.TXT", std::string(511, 'A') + "\r\nB\r\nC");
  file.refuse_read = [](int read) {
    return read == 2 ? ErrorClass::DeviceIoError : ErrorClass::None;
  };
  table_ = std::make_unique<ListingTable>();
  const int reads_before = files_.read_log().reads;
  EXPECT_EQ(load_name("LIST.TXT"), ErrorClass::DeviceIoError);
  EXPECT_EQ(files_.read_log().reads - reads_before, 2);
  EXPECT_EQ(not_found_actions_, 0);

  // No storage for a record fails the load as well: a station left out
  // without a word would be a names file that is not the listing.
  file.refuse_read = [](int read) -> ErrorClass {
    if (read == 2) throw std::bad_alloc();
    return ErrorClass::None;
  };
  table_ = std::make_unique<ListingTable>();
  EXPECT_EQ(load_name("LIST.TXT"), ErrorClass::OutOfStringSpace);
}

TEST_F(ListingTableTest, LoadingFailsWhenTheListingCannotBeOpenedOrTested) {
  EXPECT_EQ(load_name("MISSING.TXT"), ErrorClass::FileNotFound);
  EXPECT_EQ(table_->last_index(), 0);
  EXPECT_EQ(find_data_start(*table_), 1000);
  EXPECT_EQ(not_found_actions_, 1);

  EXPECT_EQ(load_name("D:\\LIST.TXT"), ErrorClass::DeviceUnavailable);
  EXPECT_EQ(table_->last_index(), 0);
  EXPECT_EQ(not_found_actions_, 1);

  // A device that refuses every read after the first, whether the end test
  // or a record meets it: loading stops at the first refusal.
  for (const std::string& content :
       {lines(100, "R") + std::string(2000, 'A'), std::string(512, 'A')}) {
    FakeFileSystem::File& file = files_.add_file("LIST.TXT", content);
    file.refuse_read = [](int read) {
      return read >= 2 ? ErrorClass::DeviceIoError : ErrorClass::None;
    };
    const int reads_before = files_.read_log().reads;
    EXPECT_EQ(load_name("LIST.TXT"), ErrorClass::DeviceIoError);
    EXPECT_EQ(files_.read_log().reads - reads_before, 2);
  }
  EXPECT_EQ(not_found_actions_, 1);
}

TEST_F(ListingTableTest, ARecordOverTheLimitIsCutAndTheNextIsIntact) {
  load(std::string(40000, 'A') + "\r\n1 B\r\n");
  EXPECT_EQ(table_->last_index(), 2);
  EXPECT_EQ(table_->record(1), std::string(RecordReader::kMaxRecordLength, 'A'));
  EXPECT_EQ(table_->record(2), "1 B");
  EXPECT_EQ(find_data_start(*table_), 2);
}

// The table's text grows past the room it makes at first, for a listing of
// ordinary size, and keeps every record read before.
TEST_F(ListingTableTest, AListingLargerThanTheFirstRoomKeepsEveryRecord) {
  std::vector<std::string> records;
  std::string listing;
  for (int i = 1; i <= 500; ++i) {
    records.push_back(std::to_string(i) + std::string(300, static_cast<char>('A' + i % 26)));
    listing += records.back() + "\r\n";
  }
  ASSERT_GT(listing.size(), 2u * 64 * 1024);
  EXPECT_EQ(load(listing), ErrorClass::None);
  EXPECT_EQ(loaded(), records);
}

TEST(ListingTableOnTheHost, LoadsAListingFoundByItsCapitals) {
  kedra::testing::TempDir dir;
  dir.write("sub/list.txt", "TITLE\r\n1 A [x] [1]\r\n2 B [y] [2]\r\n\x1A");
  char saved[PATH_MAX];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  ErrorTrap trap;
  host::RealFileSystem files;
  RecordReader reader(files);
  auto table = std::make_unique<ListingTable>();
  EXPECT_EQ(open_listing(trap, reader, "SUB\\LIST.TXT"), ErrorClass::None);
  table->load(trap, reader);
  ASSERT_EQ(chdir(saved), 0);
  EXPECT_EQ(table->last_index(), 3);
  EXPECT_EQ(table->record(3), "2 B [y] [2]");
  EXPECT_EQ(find_data_start(*table), 2);
}

TEST(FindDataStart, AssignedTables) {
  auto table = std::make_unique<ListingTable>();
  EXPECT_EQ(find_data_start(*table), 1000);
  testing::assign(*table, {"head", "", "x9", "09 A", "1"});
  EXPECT_EQ(table->last_index(), 5);
  EXPECT_EQ(find_data_start(*table), 4);
  std::vector<std::string> many(1000, "r");
  many[999] = "5";
  testing::assign(*table, many);
  EXPECT_EQ(find_data_start(*table), 1000);
  testing::assign(*table, {"a"});
  EXPECT_EQ(table->last_index(), 1);
  EXPECT_EQ(table->record(1000), "");
  EXPECT_EQ(find_data_start(*table), 1000);
}

}  // namespace
}  // namespace kedra
