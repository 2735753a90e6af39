// The record reader over an in-memory listing: which records which bytes
// give, what the end test answers along the way, and how failures leave it.
#include "conversion/record_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/open_files.h"
#include "runtime/step_failure.h"
#include "support/error_number.h"
#include "support/fake_file_system.h"
#include "support/record_reading.h"

namespace kedra {
namespace {

using kedra::testing::FakeFileSystem;
using kedra::testing::read_record;

int class_of_failure(auto&& operation) {
  try {
    operation();
  } catch (const StepFailure& failure) {
    return error_number(failure.error_class());
  }
  return 0;
}

// Reads the listing as loading does, noting each answer: "f" or "t" for the
// end test, [record] for a record read, !class for a failure.
std::string trace(FakeFileSystem& files, std::string_view name = "LIST.TXT") {
  RecordReader reader(files);
  reader.open(name);
  std::string log;
  for (int pass = 0; pass < 100; ++pass) {
    bool end = false;
    if (int failed = class_of_failure([&] { end = reader.at_end(); }); failed != 0) {
      log += "!" + std::to_string(failed);
      continue;
    }
    log += end ? "t" : "f";
    if (end) break;
    std::string record;
    int failed = class_of_failure([&] { record = read_record(reader); });
    log += failed != 0 ? "!" + std::to_string(failed) : "[" + record + "]";
  }
  reader.close();
  return log;
}

std::string trace_of(std::string content) {
  FakeFileSystem files;
  files.add_file("LIST.TXT", std::move(content));
  return trace(files);
}

struct BytesCase {
  const char* what;
  std::string bytes;
  std::string expected;
};

std::string operator""_b(const char* text, std::size_t size) {
  return std::string(text, size);
}

TEST(RecordReader, BytesGiveRecords) {
  const std::vector<BytesCase> cases = {
      {"CR LF lines", "AB\r\nCD\r\n", "f[AB]f[CD]t"},
      {"last line without line end", "AB\r\nCD", "f[AB]f[CD]t"},
      {"1Ah after the last line end", "AB\r\n\x1A", "f[AB]t"},
      {"nothing after 1Ah is read",
       "AB\r\n\x1A"
       "CD\r\nEF\r\n",
       "f[AB]t"},
      {"1Ah ends the record in progress",
       "AB\x1A"
       "CD",
       "f[AB]t"},
      {"1Ah inside quotes",
       "\"AB\x1A"
       "CD\"",
       "f[AB]t"},
      {"empty line", "\r\nAB\r\n", "f[]f[AB]t"},
      {"comma separates", "1,2\r\n", "f[1]f[2]t"},
      {"comma at the line end", "1,\r\nX", "f[1]f[]f[X]t"},
      {"comma first", ",A", "f[]f[A]t"},
      {"spaces around", "   12 ABC   \r\n", "f[12 ABC]t"},
      {"leading tab", "\t12\t\r\n", "f[12\t]t"},
      {"trailing spaces go, tabs stay", "AB \t  \r\n", "f[AB \t]t"},
      {"tabs, spaces and LF lead", "\t \t\n 12\r\n", "f[12]t"},
      {"LF alone joins", "AB\nCD\n", "f[ABCD]t"},
      {"LF runs join", "AB\n\n\nCD", "f[ABCD]t"},
      {"LFs lead", "\n\nAB\r\n", "f[AB]t"},
      {"CR alone separates", "AB\rCD", "f[AB]f[CD]t"},
      {"CR at the end", "AB\r", "f[AB]t"},
      {"CR then 1Ah",
       "AB\r\x1A"
       "\n",
       "f[AB]t"},
      {"LF then CR inside a field", "AB\n\rCD\r\n", "f[ABCD]t"},
      {"LFs then CR inside a field", "AB\n\n\rCD\r\nE", "f[ABCD]f[E]t"},
      {"LF, CR, CR", "AB\n\r\rCD", "f[AB]f[CD]t"},
      {"CR LF LF", "AB\r\n\nCD", "f[AB]f[CD]t"},
      {"quoted with comma", "\"A, B\"\r\n", "f[A, B]t"},
      {"quoted then comma", "\"A\",B\r\n", "f[A]f[B]t"},
      {"quoted then spaces and comma", "\"A\"   ,B", "f[A]f[B]t"},
      {"quoted then text", "\"A\"  X Y\r\nZ", "f[A]f[X Y]f[Z]t"},
      {"quoted then CR alone", "\"A\"\rB", "f[A]f[B]t"},
      {"quoted then LF", "\"A\"\nB", "f[A]f[B]t"},
      {"quoted across commas and line ends", "\"A,B\r\nC\n\"\r\nD", "f[A,B\r\nC\n]f[D]t"},
      {"quoted keeps its spaces", "  \"  A  \"  \r\n", "f[  A  ]t"},
      {"unclosed quote runs to the end", "\"AB\r\nCD,E\r\n", "f[AB\r\nCD,E\r\n]t"},
      {"empty quotes", "\"\"\r\n\"\"", "f[]f[]t"},
      {"quote inside a field", "A\"B\"C\r\n", "f[A\"B\"C]t"},
      {"tabs then a quote", "\t\t\"A,B\"\r\n", "f[A]f[B\"]t"},
      {"tab, space, quote", "\t \"AB\" CD\r\n", "f[AB]t"},
      {"LF then a quote", "\n\"A,B\"\r\n", "f[A]f[B\"]t"},
      {"spaces after the last line end", "AB\r\n   ", "f[AB]f!62t"},
      {"spaces then 1Ah",
       "AB\r\n  \x1A"
       "CD",
       "f[AB]f!62t"},
      {"only spaces", "   ", "f!62t"},
      {"extra CR LF", "AB\r\n\r\n", "f[AB]f[]t"},
      {"empty file", "", "t"},
      {"only 1Ah", "\x1A", "t"},
      {"NUL dropped in a field", "A\0B\r\n"_b, "f[AB]t"},
      {"NUL dropped in quotes", "\"A\0B\"\r\n"_b, "f[AB]t"},
      {"NUL alone on a line", "\0\r\nX"_b, "f[]f[X]t"},
      {"NUL alone", "\0"_b, "f[]t"},
      {"NUL after spaces", "  \0 AB"_b, "f[AB]t"},
      {"NUL after a closing quote", "\"A\"\0,B"_b, "f[A]f[]f[B]t"},
      {"NUL between CR and LF", "A\r\0\nB"_b, "f[A]f[B]t"},
      {"all other bytes kept", "\x01\x7F\x80\xFF\t\x1B", "f[\x01\x7F\x80\xFF\t\x1B]t"},
  };
  for (const BytesCase& c : cases) {
    EXPECT_EQ(trace_of(c.bytes), c.expected) << c.what;
  }
}

// Runs of ordinary bytes are passed over a word at a time: a byte that ends,
// joins or drops must be met wherever it stands in such a group, in the first
// group of a field and in a later one.
TEST(RecordReader, ABytePlacedAnywhereInALongFieldActs) {
  const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";
  for (std::size_t at = 1; at < 36; ++at) {
    const std::string before = text.substr(0, at);
    const std::string after = text.substr(at);
    auto with = [&](char c) { return before + c + after + "\r\n"; };
    EXPECT_EQ(trace_of(with(',')), "f[" + before + "]f[" + after + "]t") << at;
    EXPECT_EQ(trace_of(with('\r')), "f[" + before + "]f[" + after + "]t") << at;
    EXPECT_EQ(trace_of(with('\n')), "f[" + before + after + "]t") << at;
    EXPECT_EQ(trace_of(with('\0')), "f[" + before + after + "]t") << at;
    EXPECT_EQ(trace_of(with('\x1A')), "f[" + before + "]t") << at;
    EXPECT_EQ(trace_of(with('\t')), "f[" + before + "\t" + after + "]t") << at;
  }
  // Every other byte is kept, wherever it stands in a word.
  for (int value = 1; value < 256; ++value) {
    const char c = static_cast<char>(value);
    if (c == ',' || c == '\r' || c == '\n' || c == '\x1A') continue;
    for (std::size_t at = 1; at < 18; ++at) {
      const std::string before = text.substr(0, at);
      const std::string after = text.substr(at);
      EXPECT_EQ(trace_of(before + c + after + "\r\n"), "f[" + before + c + after + "]t")
          << value << " at " << at;
    }
  }
}

// Runs of NULs are passed over a word at a time: a run of any length, in any
// place and across block boundaries, acts as a single NUL does, and every
// byte of the file is still read.
TEST(RecordReader, ARunOfNulsActsAsOneNul) {
  const std::vector<std::string> places = {
      "AB@CD\r\nE",
      "\"A@B\",C",
      "@\r\nX",
      "AB\n@\rCD",
      "AB\n\n@\nCD",
      "AB@\x1A"
      "CD",
      "\"A\"@,B",
      "A\r@\nB",
      "  @ AB",
      "AB@",
  };
  for (const std::string& place : places) {
    for (std::size_t lead : {0, 3, 500, 509}) {
      for (std::size_t run : {2, 7, 8, 9, 16, 17, 511, 512, 513, 1500}) {
        for (std::size_t most : {std::size_t{0}, std::size_t{7}}) {
          auto trace_with = [&](std::size_t nuls) {
            std::string bytes = std::string(lead, 'x') + "," + place;
            bytes.replace(bytes.find('@'), 1, std::string(nuls, '\0'));
            FakeFileSystem files;
            files.add_file("LIST.TXT", bytes).most_per_read = most;
            std::string log = trace(files);
            if (bytes.find('\x1A') == std::string::npos &&
                files.read_log().bytes_given != bytes.size()) {
              log += " (not all read)";
            }
            return log;
          };
          EXPECT_EQ(trace_with(run), trace_with(1))
              << place << ", lead " << lead << ", run " << run << ", most " << most;
        }
      }
    }
  }
}

TEST(RecordReader, LongRecordsAreReadWhole) {
  std::string line(300, 'x');
  EXPECT_EQ(trace_of(line + "\r\nB"), "f[" + line + "]f[B]t");
  std::string block_and_more(5000, 'y');
  EXPECT_EQ(trace_of("\"" + block_and_more + "\",Z"), "f[" + block_and_more + "]f[Z]t");
}

// A line's record is added to the text in pieces of a fixed length, which
// overlap for most lengths; a longer one in one copy. Records of every length
// up to some past the longest copied in pieces, of bytes that change from one
// to the next, come whole.
TEST(RecordReader, RecordsOfEveryShortLengthComeWhole) {
  std::string listing;
  std::string expected;
  for (std::size_t length = 0; length <= RecordText::kShortCopy + 16; ++length) {
    std::string record;
    for (std::size_t i = 0; i < length; ++i) record += static_cast<char>('0' + i % 75);
    listing += record + "\r\n";
    expected += "f[" + record + "]";
  }
  EXPECT_EQ(trace_of(listing), expected + "t");
}

TEST(RecordReader, RecordsOverTheLimitKeepTheirFirstBytes) {
  const std::size_t limit = RecordReader::kMaxRecordLength;
  const std::string kept(limit, 'A');
  struct Case {
    const char* what;
    std::string bytes;
    std::string first_record;
  };
  const std::vector<Case> cases = {
      {"40,000 bytes", std::string(40000, 'A') + "\r\n", kept},
      {"exactly the limit", kept + "\r\n", kept},
      {"quoted", "\"" + std::string(40000, 'A') + "\"\r\n", kept},
      {"leading tabs do not count", "\t\t" + kept + "B\r\n", kept},
      {"spaces over the limit, then text", std::string(limit - 1, 'A') + "   B\r\n",
       std::string(limit - 1, 'A') + " "},
      {"only spaces over the limit", kept + std::string(5000, ' ') + "\r\n", kept},
      {"LFs over the limit are dropped", kept + "\n\nB\r\n", kept},
  };
  for (const Case& c : cases) {
    FakeFileSystem files;
    files.add_file("LIST.TXT", c.bytes + "NEXT,\"Q\"\r\n");
    EXPECT_EQ(trace(files), "f[" + c.first_record + "]f[NEXT]f[Q]t") << c.what;
  }
}

TEST(RecordReader, ReadsBlocksOf512AndNothingPastTheEndOfData) {
  FakeFileSystem files;
  // The 1Ah stands in the second block; the third is never asked for.
  std::string content = std::string(600, 'A') + "\r\n\x1A" + std::string(2000, 'B');
  files.add_file("LIST.TXT", content);
  EXPECT_EQ(trace(files), "f[" + std::string(600, 'A') + "]t");
  EXPECT_EQ(files.read_log().reads, 2);
  EXPECT_EQ(files.read_log().largest_request, 512u);
  EXPECT_EQ(files.read_log().smallest_request, 512u);
  EXPECT_EQ(files.read_log().open_files, 0);

  // Once the end is met, nothing is read again.
  RecordReader reader(files);
  reader.open("LIST.TXT");
  while (!reader.at_end()) read_record(reader);
  int reads = files.read_log().reads;
  EXPECT_TRUE(reader.at_end());
  EXPECT_EQ(class_of_failure([&] { read_record(reader); }), 62);
  EXPECT_TRUE(reader.at_end());
  EXPECT_EQ(files.read_log().reads, reads);
}

TEST(RecordReader, BytesPutBackAtABlockBoundaryAreNotReadAgain) {
  // The byte after a CR, or after a closing quote, falls on each side of a
  // block boundary in turn; short reads move the boundaries about too.
  for (std::size_t most : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
    for (std::size_t lead = 505; lead <= 515; ++lead) {
      FakeFileSystem files;
      std::string filler(lead, 'x');
      FakeFileSystem::File& file =
          files.add_file("LIST.TXT", filler + "\rA\r\n\"Q\"B\r\nC\r\"D\"   E");
      file.most_per_read = most;
      EXPECT_EQ(trace(files), "f[" + filler + "]f[A]f[Q]f[B]f[C]f[D]f[E]t")
          << "lead " << lead << " most " << most;
      EXPECT_EQ(files.read_log().bytes_given, file.content.size());
    }
  }
}

// A line of plain bytes ended by CR LF is read at once, even when it runs
// past the end of a block; any other line is read byte by byte. Each kind of
// line, placed so that the block's end falls on each of its bytes in turn,
// with reads that give whole blocks or only a few bytes, gives the records
// it gives anywhere else, and the lines around it stay whole.
TEST(RecordReader, LinesGiveTheirRecordsWhereverABlockEnds) {
  const std::vector<BytesCase> cases = {
      {"plain line", "12 STATION  [A]\r\n", "f[12 STATION  [A]]"},
      {"trailing spaces", "AB   \r\n", "f[AB]"},
      {"leading spaces", "   AB\r\n", "f[AB]"},
      {"only spaces", "    \r\n", "f[]"},
      {"empty line", "\r\n", "f[]"},
      {"leading tab", "\tAB\t\r\n", "f[AB\t]"},
      {"tab inside", "A\tB\r\n", "f[A\tB]"},
      {"comma", "AB,CD\r\n", "f[AB]f[CD]"},
      {"bare LF", "AB\nCD\r\n", "f[ABCD]"},
      {"LF then CR inside", "AB\n\rCD\r\n", "f[ABCD]"},
      {"NUL inside", "AB\0CD\r\n"_b, "f[ABCD]"},
      {"NUL between CR and LF", "AB\r\0\nCD\r\n"_b, "f[AB]f[CD]"},
      {"CR alone", "AB\rCD\r\n", "f[AB]f[CD]"},
      {"CR CR LF", "AB\r\r\n", "f[AB]f[]"},
      {"quoted", "\"A,B\"\r\n", "f[A,B]"},
      {"quote inside", "A\"B\r\n", "f[A\"B]"},
      {"bytes from 80h up", "\x80\xFF \x01\r\n", "f[\x80\xFF \x01]"},
      {"a block long", std::string(512, 'L') + "\r\n", "f[" + std::string(512, 'L') + "]"},
      {"two blocks long", std::string(1030, 'L') + "\r\n", "f[" + std::string(1030, 'L') + "]"},
  };
  for (const BytesCase& c : cases) {
    for (std::size_t most : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
      for (std::size_t lead = 480; lead <= 516; ++lead) {
        const std::string filler(lead, 'x');
        FakeFileSystem files;
        FakeFileSystem::File& file =
            files.add_file("LIST.TXT", filler + "\r\n" + c.bytes + "Z  \r\n" + filler + "\r\n");
        file.most_per_read = most;
        EXPECT_EQ(trace(files), "f[" + filler + "]" + c.expected + "f[Z]f[" + filler + "]t")
            << c.what << ", lead " << lead << ", most " << most;
        EXPECT_EQ(files.read_log().bytes_given, file.content.size());
        EXPECT_EQ(files.read_log().largest_request, 512u);
      }
    }
  }
}

// The data ends, or a 1Ah stands, where a line reaches the end of a block.
TEST(RecordReader, ALineCutByTheEndOfTheDataAtABlockEnd) {
  const std::string first(512 - 4, 'x');
  struct Case {
    const char* what;
    std::string bytes;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"no line end", first + "\r\nAB", "f[" + first + "]f[AB]t"},
      {"CR last", first + "\r\nA\r", "f[" + first + "]f[A]t"},
      {"CR LF last", first + "\r\r\n", "f[" + first + "]f[]t"},
      {"1Ah after the block", first + "\r\nAB\x1A\r\nCD", "f[" + first + "]f[AB]t"},
      {"1Ah after a CR", first + "\r\nA\r\x1A\nCD", "f[" + first + "]f[A]t"},
      {"spaces after the block", first + "\r\n  " + std::string(600, ' '), "f[" + first + "]f!62t"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trace_of(c.bytes), c.expected) << c.what;
  }
}

// Reads the listing to its end as loading does; gives the bare LFs counted.
std::uint64_t bare_line_feeds_of(FakeFileSystem& files) {
  RecordReader reader(files);
  reader.open("LIST.TXT");
  while (!reader.at_end()) {
    class_of_failure([&] { read_record(reader); });
  }
  reader.close();
  return reader.bare_line_feeds();
}

TEST(RecordReader, CountsTheLineFeedsWithoutACarriageReturnBefore) {
  struct Case {
    const char* what;
    std::string bytes;
    std::uint64_t bare;
  };
  const std::vector<Case> cases = {
      {"CR LF lines", "AB\r\nCD\r\n\r\n", 0},
      {"CR alone", "AB\rCD\r", 0},
      {"LF lines", "AB\nCD\nEF\n", 3},
      {"a run of LFs", "AB\n\n\nCD", 3},
      {"LF before a CR LF that does not end the record", "AB\n\r\nCD\r\n", 1},
      {"LFs and dropped CRs in turn", "AB\n\r\n\r\n\nCD", 2},
      {"LF after a comma", "A,\nB\r\n", 1},
      {"LF after a closing quote", "\"Q\"\nB", 1},
      {"quoted record spanning LFs", "\"A\nB\r\nC\n\"\r\n", 2},
      {"a NUL between CR and LF", "A\r\0\nB"_b, 1},
      {"a NUL between CR and LF inside quotes", "\"A\r\0\nB\""_b, 1},
      {"LF then spaces only", "AB\n   ", 1},
      {"nothing after 1Ah", "A\n\x1A\n\n", 1},
  };
  for (const Case& c : cases) {
    FakeFileSystem files;
    files.add_file("LIST.TXT", c.bytes);
    EXPECT_EQ(bare_line_feeds_of(files), c.bare) << c.what;
  }
}

TEST(RecordReader, CountsBareLineFeedsAcrossBlockBoundaries) {
  for (std::size_t most : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
    // The CR of a CR LF ends one block and its LF begins the next, or the
    // pair falls on either side of that; the LFs after it are bare.
    for (std::size_t lead = 505; lead <= 515; ++lead) {
      FakeFileSystem files;
      files.add_file("LIST.TXT", std::string(lead, 'x') + "\r\nA\nB\n\r\nC\r\n").most_per_read =
          most;
      EXPECT_EQ(bare_line_feeds_of(files), 2u) << "lead " << lead << " most " << most;
    }
    // A listing of many blocks with Unix line ends: every LF counts once.
    std::string unix_lines;
    for (int line = 1; line <= 300; ++line)
      unix_lines += "   " + std::to_string(line) + " STATION\n";
    FakeFileSystem files;
    files.add_file("LIST.TXT", unix_lines).most_per_read = most;
    EXPECT_EQ(bare_line_feeds_of(files), 300u) << "most " << most;
  }
}

TEST(RecordReader, TheCountStartsAtEachOpenAndOutlastsTheClose) {
  FakeFileSystem files;
  files.add_file("LIST.TXT", "A\nB\n");
  files.add_file("CRLF.TXT", "A\r\nB\r\n");
  RecordReader reader(files);
  reader.open("LIST.TXT");
  EXPECT_EQ(reader.bare_line_feeds(), 0u);
  EXPECT_EQ(read_record(reader), "AB");
  reader.close();
  EXPECT_EQ(reader.bare_line_feeds(), 2u);
  reader.open("CRLF.TXT");
  EXPECT_EQ(reader.bare_line_feeds(), 0u);
}

TEST(RecordReader, ARecordFollowsUnlessOnlySpacesAreLeft) {
  struct Case {
    const char* what;
    std::string bytes;
    bool follows;
    std::string next;  // the record read after the test, when one follows
  };
  const std::vector<Case> cases = {
      {"nothing", "", false, ""},
      {"spaces", "    ", false, ""},
      {"spaces then 1Ah", "  \x1A  X", false, ""},
      {"spaces then a record", "   X Y\r\n", true, "X Y"},
      {"an empty line", "\r\n", true, ""},
      {"spaces then a LF", "  \nZ", true, "Z"},
      {"a NUL", std::string(1, '\0'), true, ""},
      {"a comma", ",", true, ""},
      {"a quote", "\"  Q \"", true, "  Q "},
      {"spaces past a block", std::string(600, ' ') + "W", true, "W"},
  };
  for (const Case& c : cases) {
    FakeFileSystem files;
    files.add_file("LIST.TXT", c.bytes);
    RecordReader reader(files);
    reader.open("LIST.TXT");
    EXPECT_EQ(reader.record_follows(), c.follows) << c.what;
    EXPECT_EQ(reader.at_end(), !c.follows) << c.what;
    if (c.follows) {
      EXPECT_EQ(read_record(reader), c.next) << c.what;
    }
  }
  FakeFileSystem files;
  RecordReader closed(files);
  EXPECT_EQ(class_of_failure([&] { closed.record_follows(); }), 52);
}

TEST(RecordReader, RefusedReadFailsAndTheNextOperationTriesAgain) {
  FakeFileSystem files;
  FakeFileSystem::File& file = files.add_file("LIST.TXT", std::string(510, 'A') + "BCD\r\nE\r\n");
  // The second read is refused: it falls inside the first record, which is
  // lost; the bytes taken before (the whole first block) stay consumed.
  file.refuse_read = [](int read) {
    return read == 2 ? ErrorClass::DeviceIoError : ErrorClass::None;
  };
  EXPECT_EQ(trace(files), "f!57f[D]f[E]t");

  // A refused read in the end test leaves the end flag clear.
  file.content = "AB\r\n";
  file.refuse_read = [](int read) {
    return read <= 2 ? ErrorClass::DiskMediaError : ErrorClass::None;
  };
  EXPECT_EQ(trace(files), "!72!72f[AB]t");
}

// Reading into a caller's text: a record that fails halfway leaves nothing
// of itself there.
TEST(RecordReader, AFailedReadLeavesTheCallersTextAsItWas) {
  FakeFileSystem files;
  FakeFileSystem::File& file = files.add_file("LIST.TXT", std::string(510, 'A') + "BCD\r\nE\r\n");
  file.refuse_read = [](int read) {
    return read == 2 || read == 4 ? ErrorClass::DeviceIoError : ErrorClass::None;
  };
  RecordReader reader(files);
  reader.open("LIST.TXT");
  RecordText text;
  text.append("kept", 4);
  EXPECT_EQ(class_of_failure([&] { reader.read_record(text); }), 57);
  EXPECT_EQ(text.view(), "kept");
  reader.read_record(text);
  EXPECT_EQ(text.view(), "keptD");
  reader.read_record(text);
  EXPECT_EQ(text.view(), "keptDE");
  EXPECT_EQ(class_of_failure([&] { reader.read_record(text); }), 57);
  EXPECT_EQ(text.view(), "keptDE");
}

TEST(RecordReader, OpenAndCloseFollowTheStates) {
  FakeFileSystem files;
  files.add_file("LIST.TXT", "A\r\n");
  files.add_file("BUSY.TXT", "").open_error = ErrorClass::PermissionDenied;
  RecordReader reader(files);

  // Closed: the end test and reading fail; closing does nothing.
  EXPECT_EQ(class_of_failure([&] { reader.at_end(); }), 52);
  EXPECT_EQ(class_of_failure([&] { read_record(reader); }), 52);
  reader.close();

  EXPECT_EQ(class_of_failure([&] { reader.open(""); }), 52);
  EXPECT_EQ(class_of_failure([&] { reader.open("MISSING.TXT"); }), 53);
  EXPECT_EQ(class_of_failure([&] { reader.open("BUSY.TXT"); }), 70);
  EXPECT_EQ(class_of_failure([&] { reader.open("LI*ST.TXT"); }), 64);
  EXPECT_EQ(class_of_failure([&] { reader.open("D:LIST.TXT"); }), 68);
  EXPECT_EQ(files.read_log().open_files, 0);
  EXPECT_EQ(class_of_failure([&] { reader.at_end(); }), 52);

  // The name rules find the file under any name that means it.
  reader.open("list.txt");
  EXPECT_EQ(files.read_log().open_files, 1);
  // Opening again fails and leaves the listing open where it was.
  EXPECT_EQ(class_of_failure([&] { reader.open("LIST.TXT"); }), 75);
  EXPECT_EQ(read_record(reader), "A");
  EXPECT_TRUE(reader.at_end());
  reader.close();
  EXPECT_EQ(files.read_log().open_files, 0);

  // Opened again, it starts from the beginning with the end flag clear.
  reader.open("\\WORK\\LIST.TXT");
  EXPECT_FALSE(reader.at_end());
  EXPECT_EQ(read_record(reader), "A");
}

TEST(RecordReader, TheEndOfARunClosesAnOpenListing) {
  FakeFileSystem files;
  files.add_file("LIST.TXT", "A\r\n");
  RecordReader reader(files);
  reader.open("LIST.TXT");
  EXPECT_EQ(files.read_log().open_files, 1);
  host::close_all_open_files();
  EXPECT_EQ(files.read_log().open_files, 0);
  EXPECT_EQ(class_of_failure([&] { reader.at_end(); }), 52);
}

}  // namespace
}  // namespace kedra
