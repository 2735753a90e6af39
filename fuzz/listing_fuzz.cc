// Any bytes as a listing, loaded into the table through the in-memory file
// system, and read a second time by a plain reader written here from the
// reading rules alone. The two must agree record by record, and every record
// must keep the limits: at most 32,766 bytes, no byte 00h, at most 1000 slots.
// (Records over 32,766 bytes need inputs far longer than a quick fuzzing run
// can afford; the reader's tests cover them.)
//
// Input: byte 1 chooses how many bytes each read of the file gives at most,
// byte 2 which read (if any) the device refuses, which must fail the load;
// the rest is the listing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "conversion/listing_table.h"
#include "conversion/record_reader.h"
#include "runtime/error_trap.h"
#include "runtime/step_failure.h"
#include "support/fake_file_system.h"

namespace {

using kedra::ErrorClass;
using kedra::ListingTable;
using kedra::RecordReader;
using kedra::testing::FakeFileSystem;

constexpr std::size_t kMaxRecord = 32766;

[[noreturn]] void fault(const char* what, int slot = 0) {
  std::fprintf(stderr, "listing_fuzz: %s (slot %d)\n", what, slot);
  std::abort();
}

// The reading rules, applied to the same file in the plainest way: the raw
// text of a record is collected whole and shaped afterwards.
class PlainReader {
 public:
  struct Refused {};  // the device refused a read: the operation fails

  explicit PlainReader(std::unique_ptr<kedra::host::InputFile> file) : file_(std::move(file)) {}

  bool at_end() {
    int c = take();
    if (c == kEnd) return true;
    --position_;
    return false;
  }

  // The next record; false when nothing but spaces was left.
  bool read(std::string* record) {
    int c;
    do c = take();
    while (c == ' ');
    if (c == kEnd) return false;

    std::string raw;
    if (c == '"') {
      raw.push_back('"');
      for (c = take(); c != kEnd && c != '"'; c = take()) {
        if (c != 0) raw.push_back(static_cast<char>(c));
      }
      if (c == '"') {
        do c = take();
        while (c == ' ');
        if (c == '\r') {
          skip_lf();
        } else if (c != ',' && c != kEnd) {
          --position_;
        }
      }
    } else {
      for (;;) {
        if (c == kEnd || c == ',') break;
        if (c == '\r') {
          skip_lf();
          break;
        }
        if (c == '\n') {
          while (c == '\n') c = take();
          if (c == '\r') c = take();
          continue;
        }
        if (c != 0) raw.push_back(static_cast<char>(c));
        c = take();
      }
    }
    *record = shape(raw);
    return true;
  }

  // Whether a further read would give a record.
  bool record_follows() {
    int c;
    do c = take();
    while (c == ' ');
    if (c == kEnd) return false;
    --position_;
    return true;
  }

  // How many bytes of the file have been taken.
  std::size_t consumed() const { return before_ + position_; }

 private:
  static constexpr int kEnd = -1;

  static std::string shape(std::string raw) {
    std::size_t lead = 0;
    while (lead < raw.size() && (raw[lead] == ' ' || raw[lead] == '\t' || raw[lead] == '\n')) {
      ++lead;
    }
    raw.erase(0, lead);
    std::string value;
    if (!raw.empty() && raw[0] == '"') {
      std::size_t close = raw.find('"', 1);
      value = raw.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    } else {
      while (!raw.empty() && raw.back() == ' ') raw.pop_back();
      value = raw;
    }
    if (value.size() > kMaxRecord) value.resize(kMaxRecord);
    return value;
  }

  void skip_lf() {
    int c = take();
    if (c != '\n' && c != kEnd) --position_;
  }

  int take() {
    if (end_) return kEnd;
    if (position_ == buffered_.size()) {
      before_ += buffered_.size();
      buffered_.clear();
      position_ = 0;
      char block[512];
      std::size_t got = 0;
      if (file_->read(block, sizeof block, &got) != ErrorClass::None) throw Refused{};
      if (got == 0) {
        end_ = true;
        return kEnd;
      }
      buffered_.assign(block, got);
    }
    auto c = static_cast<unsigned char>(buffered_[position_]);
    if (c == 0x1A) {
      end_ = true;
      return kEnd;
    }
    ++position_;
    return c;
  }

  std::unique_ptr<kedra::host::InputFile> file_;
  std::string buffered_;
  std::size_t position_ = 0;
  std::size_t before_ = 0;  // the bytes of the blocks before this one
  bool end_ = false;
};

// The table as loading must leave it, by the plain reader.
struct PlainTable {
  std::string slots[ListingTable::kSlots];
  int last_index = 0;
  bool past_record_limit = false;
  std::size_t consumed = 0;  // the bytes taken from the file
};

// False when the device refused a read: loading then fails, and the table is
// no longer the listing.
bool load_plainly(FakeFileSystem& files, PlainTable* table) {
  std::unique_ptr<kedra::host::InputFile> file;
  if (files.open_for_reading("LIST", &file) != ErrorClass::None) fault("second open failed");
  PlainReader reader(std::move(file));
  int counter = 1;
  while (counter <= ListingTable::kSlots) {
    bool at_end = true;
    try {
      at_end = reader.at_end();
      if (at_end) break;
      std::string record;
      if (reader.read(&record)) table->slots[counter - 1] = std::move(record);
    } catch (const PlainReader::Refused&) {
      return false;
    }
    ++counter;
  }
  table->last_index = counter - 1;
  if (counter > ListingTable::kSlots) {
    try {
      table->past_record_limit = reader.record_follows();
    } catch (const PlainReader::Refused&) {
      // The look past the last slot leaves the load as it was.
    }
  }
  table->consumed = reader.consumed();
  return true;
}

constexpr std::size_t kPieceSizes[] = {0, 1, 2, 3, 7, 100, 255, 511, 512, 513};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t piece = kPieceSizes[data[0] % std::size(kPieceSizes)];
  const int refused_read = data[1] < 0xC0 ? 0 : data[1] - 0xBF;  // 1 to 64, mostly none
  const std::string_view listing(reinterpret_cast<const char*>(data + 2), size - 2);

  FakeFileSystem files("/work");
  FakeFileSystem::File& file = files.add_file("LIST", std::string(listing));
  file.most_per_read = piece;
  if (refused_read != 0) {
    file.refuse_read = [refused_read](int read) {
      return read == refused_read ? ErrorClass::DeviceIoError : ErrorClass::None;
    };
  }

  static auto* table = new ListingTable;
  static auto* plain = new PlainTable;
  kedra::ErrorTrap trap;
  ErrorClass loaded = ErrorClass::None;
  int not_found = 0;
  trap.install([&] { ++not_found; });
  {
    RecordReader reader(files);
    loaded = kedra::open_listing(trap, reader, "list");
    if (loaded == ErrorClass::None) loaded = table->load(trap, reader);
  }
  if (files.read_log().open_files != 0) fault("the listing is left open");
  if (not_found != 0) fault("the listing was not found");
  if (files.read_log().largest_request > RecordReader::kBlockSize) fault("a read of over 512");

  // Nothing from the read that met the first 1Ah on is ever asked for.
  if (std::size_t ctrl_z = listing.find('\x1a'); ctrl_z != std::string_view::npos) {
    const std::size_t block =
        piece == 0 ? RecordReader::kBlockSize : std::min(piece, RecordReader::kBlockSize);
    if (files.read_log().bytes_given > (ctrl_z / block + 1) * block) fault("read past a 1Ah");
  }

  const int last = table->last_index();
  if (last < 0 || last > ListingTable::kSlots) fault("last index out of range", last);
  for (int i = 1; i <= ListingTable::kSlots; ++i) {
    const std::string_view record = table->record(i);
    if (record.size() > kMaxRecord) fault("record longer than 32,766 bytes", i);
    if (record.find('\0') != std::string_view::npos) fault("record holds a byte 00h", i);
    if (i > last && !record.empty()) fault("slot above the last index is not empty", i);
  }

  *plain = PlainTable();
  const bool read_to_the_end = load_plainly(files, plain);
  if (read_to_the_end != (loaded == ErrorClass::None)) fault("a refused read is not a failed load");
  if (!read_to_the_end) return 0;
  if (plain->last_index != last) fault("last index differs from the plain reading", last);
  for (int i = 1; i <= last; ++i) {
    if (table->record(i) != plain->slots[i - 1]) fault("record differs from the plain reading", i);
  }

  const int start = kedra::find_data_start(*table);
  int plain_start = ListingTable::kSlots;
  for (int i = 1; i <= ListingTable::kSlots; ++i) {
    const std::string& record = plain->slots[i - 1];
    if (!record.empty() && record[0] >= '0' && record[0] <= '9') {
      plain_start = i;
      break;
    }
  }
  if (start != plain_start) fault("data start differs", start);

  // The notes: records past the last slot, and the LFs taken from the file
  // with no CR directly before them.
  const kedra::ListingNotes& notes = table->notes();
  if (notes.past_record_limit != plain->past_record_limit) fault("records past 1000 differ");
  std::uint64_t bare = 0;
  for (std::size_t i = 0; i < plain->consumed; ++i) {
    if (listing[i] == '\n' && (i == 0 || listing[i - 1] != '\r')) ++bare;
  }
  if (notes.bare_line_feeds != bare) fault("bare LFs differ", static_cast<int>(bare));
  return 0;
}
