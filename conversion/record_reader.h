// The listing, one record at a time. A record is one field of the listing's
// text: as a rule one line without its line end and its leading blanks, but a
// comma ends a record too, and a record that begins with a double quote runs
// to the closing quote across commas and line ends.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "conversion/record_text.h"
#include "host/file_system.h"

namespace kedra {

class RecordReader {
 public:
  static constexpr std::size_t kBlockSize = 512;
  // The longest record kept; the rest of a longer one is read and dropped.
  static constexpr std::size_t kMaxRecordLength = 32766;
  // The byte that ends the data wherever it stands.
  static constexpr unsigned char kEndOfData = 0x1A;

  explicit RecordReader(host::FileSystem& files) : files_(files) {}
  ~RecordReader() { close(); }
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  // Opens the listing `name` for reading; the DOS name rules apply. Fails
  // with class 53 when it cannot be found, with another class otherwise.
  void open(std::string_view name);
  // True when no further byte can be read; consumes nothing.
  bool at_end() {
    // A byte in the buffer other than the 1Ah: data is left. The buffer
    // holds bytes only while a listing is open.
    if (position_ != fill_ && static_cast<unsigned char>(buffer_[position_]) != kEndOfData) {
      return false;
    }
    return at_end_from_next_block();
  }
  // Reads the next record and adds it at the end of `text`, so that the
  // records of a whole listing can share one text. The read fails, and
  // leaves `text` as it was, when nothing but spaces is left (class 62), when
  // the file cannot be read, or when the reader is closed.
  void read_record(RecordText& text);
  // True when a further read_record would give a record: a byte other than
  // a space comes before the end of the data. The spaces before it are
  // consumed (a read would skip them too); the byte itself is not. Fails as
  // at_end does.
  bool record_follows();
  // Closes the listing; does nothing when none is open.
  void close();

  // How many LFs the reader has taken since the listing was opened that had
  // no CR directly before them in the file: the line ends of a file made
  // with Unix line ends, whose lines the rules join into one record. Counted
  // where the reader meets an LF anyway, so a listing with CR LF line ends
  // costs nothing; an LF inside quotes counts too. Kept after close().
  std::uint64_t bare_line_feeds() const { return bare_line_feeds_; }

 private:
  static constexpr int kEnd = -1;
  // The bytes the buffer holds at most: a block, and before it the start of
  // a line that runs on into it (take_line_in_buffer).
  static constexpr std::size_t kBufferRoom = 2 * kBlockSize;

  // Sets how many bytes the buffer holds and puts a NUL after them: the
  // searches of the buffer stop there at the latest, and every test of the
  // byte at the fill count sees no byte of the data.
  void set_fill(std::size_t fill) {
    fill_ = fill;
    buffer_[fill] = '\0';
  }
  void require_open() const;
  bool at_end_from_next_block();
  // The next byte (0 to 255), or kEnd when the data has ended: no more bytes,
  // or the 1Ah, which is left where it is so that it is met again.
  int take() {
    if (position_ != fill_) {
      const auto byte = static_cast<unsigned char>(buffer_[position_]);
      if (byte == kEndOfData) return take_at_end_of_data();
      ++position_;
      return byte;
    }
    return take_from_next_block();
  }
  int take_from_next_block();
  int take_at_end_of_data();
  // The next byte that is not a NUL, or kEnd: NULs, which every record
  // drops, are passed over.
  int take_after_nuls();
  // Puts back the byte just taken; it is still in the buffer.
  void put_back();
  void skip_line_feed_after_return();
  // Takes the bytes from here to the end of the buffer that an unquoted
  // record keeps as they are, stopping at the first that needs a decision.
  std::string_view take_plain_run();
  // The common record, read at once: see the definition.
  bool take_line_in_buffer(RecordText& text);
  // Moves the bytes not yet taken to the front of the buffer and reads the
  // next block after them. False, with nothing read, once the end flag is
  // set or when those bytes fill more than a block; false too when the file
  // yields no more bytes, which sets the end flag. A refused read fails the
  // operation with every byte of the buffer taken, as the byte by byte
  // reading leaves it.
  bool read_block_after_rest();
  // Any record, by the reading rules step by step.
  void read_record_byte_by_byte(RecordText& text);

  class RawField;
  void collect_quoted(RawField& text);
  void collect_unquoted(int first, RawField& text);

  host::FileSystem& files_;
  std::unique_ptr<host::InputFile> file_;
  // Room for a block and the start of a line that runs into it, and for the
  // NUL after the data (set_fill).
  std::array<char, kBufferRoom + 1> buffer_{};
  std::size_t fill_ = 0;
  std::size_t position_ = 0;
  bool end_ = false;
  std::uint64_t bare_line_feeds_ = 0;
};

}  // namespace kedra
