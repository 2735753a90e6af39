#include "conversion/record_reader.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "runtime/step_failure.h"

namespace kedra {
namespace {

constexpr char kQuote = '"';

// The bytes that an unquoted record does not simply keep: the comma, the CR
// and the LF, which end or shape it, and the end of the data; and the NUL,
// which is dropped, and which is the end of a C string.
constexpr char kNotPlainInRecord[] = ",\r\n\x1a";
static_assert(kNotPlainInRecord[3] == RecordReader::kEndOfData);

}  // namespace

// The raw text of one record as it is collected at the end of the caller's
// string, and the value shaped from it there. The leading run of spaces, tabs
// and LFs, which shaping removes, is never kept; of the rest only as much is
// kept as the longest record needs, so that memory stays bounded whatever the
// listing holds.
class RecordReader::RawField {
 public:
  explicit RawField(RecordText& text) : text_(text), start_(text.size()) {}

  void add(char c) {
    if (empty() && (c == ' ' || c == '\t' || c == '\n')) return;
    if (size() < kKept) {
      text_.push_back(c);
    } else if (c != ' ') {
      dropped_non_space_ = true;
    }
  }

  // Adds the bytes of `run`, none of them an LF, as add() would one by one.
  void add_run(std::string_view run) {
    if (empty()) {
      std::size_t leading = 0;
      while (leading != run.size() && (run[leading] == ' ' || run[leading] == '\t')) ++leading;
      run.remove_prefix(leading);
    }
    const std::size_t kept = std::min(run.size(), kKept - size());
    text_.append(run.data(), kept);
    run.remove_prefix(kept);
    if (!run.empty() && run.find_first_not_of(' ') != std::string_view::npos) {
      dropped_non_space_ = true;
    }
  }

  // Turns the text into the record: after a leading quote, the text up to the
  // next quote; otherwise the text without its trailing spaces. Cut to the
  // longest record when it is longer. The text only ever gets shorter here.
  void shape() {
    if (!empty() && text_[start_] == kQuote) {
      const std::size_t closing = text_.view(start_, size()).find(kQuote, 1);
      if (closing != std::string_view::npos) text_.cut(start_ + closing);
      text_.erase_byte(start_);
    } else if (!dropped_non_space_) {
      // Trailing spaces go only when nothing but spaces was dropped after
      // what was kept; otherwise the kept text is all inside the record.
      std::size_t length = size();
      while (length != 0 && text_[start_ + length - 1] == ' ') --length;
      text_.cut(start_ + length);
    }
    if (size() > kMaxRecordLength) text_.cut(start_ + kMaxRecordLength);
  }

  // Takes the collected text away again.
  void drop() { text_.cut(start_); }

 private:
  // One byte more than the longest record, for a leading quote.
  static constexpr std::size_t kKept = kMaxRecordLength + 1;

  bool empty() const { return text_.size() == start_; }
  std::size_t size() const { return text_.size() - start_; }

  RecordText& text_;
  const std::size_t start_;
  bool dropped_non_space_ = false;
};

void RecordReader::open(std::string_view name) {
  // There is one reader; it reads one listing at a time.
  if (file_) throw StepFailure(ErrorClass::PathFileAccessError);
  if (name.empty()) throw StepFailure(ErrorClass::BadFileNameOrNumber);
  std::unique_ptr<host::InputFile> file;
  fail_on(files_.open_for_reading(name, &file));
  file_ = std::move(file);
  set_fill(0);
  position_ = 0;
  end_ = false;
  bare_line_feeds_ = 0;
}

void RecordReader::close() {
  if (!file_) return;
  file_.reset();
  set_fill(0);
  position_ = 0;
  end_ = false;
}

void RecordReader::require_open() const {
  if (!file_) throw StepFailure(ErrorClass::BadFileNameOrNumber);
}

int RecordReader::take_from_next_block() {
  if (end_) return kEnd;
  // A refused read fails the operation and leaves the end flag clear, so the
  // next operation asks the device again.
  set_fill(0);
  position_ = 0;
  std::size_t got = 0;
  fail_on(file_->read(buffer_.data(), kBlockSize, &got));
  if (got == 0) {
    end_ = true;
    return kEnd;
  }
  set_fill(std::min(got, kBlockSize));
  return take();
}

int RecordReader::take_at_end_of_data() {
  end_ = true;  // the 1Ah is left in place: nothing from it on is ever read
  return kEnd;
}

void RecordReader::put_back() {
  --position_;
}

void RecordReader::skip_line_feed_after_return() {
  int next = take();
  if (next != '\n' && next != kEnd) put_back();
}

bool RecordReader::at_end_from_next_block() {
  require_open();
  if (take() == kEnd) return true;
  put_back();
  return false;
}

bool RecordReader::record_follows() {
  require_open();
  int next;
  do {
    next = take();
  } while (next == ' ');
  if (next == kEnd) return false;
  put_back();
  return true;
}

// The record of almost every line of a listing: after any spaces, a byte
// that begins an unquoted record and is kept as it stands (no tab, quote,
// comma, CR, LF, NUL or 1Ah), and a plain run that ends in a CR with its LF
// after it. Such a record is its plain run without the trailing spaces:
// appended to `text` at once, and its line end taken. A line that runs past
// the buffer's end is read whole once the next block is in the buffer
// behind it. Any other record is left untouched for the byte by byte
// reading, which gives the same record for these bytes. The buffer holds
// bytes only while a listing is open.
inline bool RecordReader::take_line_in_buffer(RecordText& text) {
  for (bool block_read = false;; block_read = true) {
    // The NUL after the data stops each search here inside the buffer.
    const char* const data = buffer_.data();
    std::size_t first = position_;
    while (data[first] == ' ') ++first;
    if (data[first] == kQuote || data[first] == '\t') return false;
    const std::size_t length = std::strcspn(data + first, kNotPlainInRecord);
    const std::size_t line_end = first + length;
    // The common line, decided first: its CR and LF are bytes of the data,
    // since the NUL after the data is neither, and its record is not empty.
    if (data[line_end] == '\r' && data[line_end + 1] == '\n' && length != 0) {
      // The first byte is no space: the trailing spaces end before it.
      std::size_t kept = length;
      while (data[first + kept - 1] == ' ') --kept;
      // The buffer is shorter than the longest record: nothing to cut.
      static_assert(kBufferRoom <= kMaxRecordLength);
      position_ = line_end;  // the run is taken, as the byte by byte reading takes it
      text.append(data + first, kept);
      position_ = line_end + 2;
      return true;
    }
    // A line whose end, or the LF after its CR, may lie past the buffer's
    // end is tried once more with the next block behind it.
    const bool runs_on = line_end == fill_ || (line_end + 1 == fill_ && data[line_end] == '\r');
    if (block_read || first == fill_ || !runs_on || !read_block_after_rest()) return false;
  }
}

void RecordReader::read_record(RecordText& text) {
  // KEDRA_PLAIN_FORMS=LINE_IN_BUFFER reads every record byte by byte, for
  // the bench's comparison.
#ifndef KEDRA_PLAIN_LINE_IN_BUFFER
  try {
    if (take_line_in_buffer(text)) return;
  } catch (const std::bad_alloc&) {
    // Nothing was added to the text: neither the read of a block nor the
    // append leaves anything there when it fails.
    throw StepFailure(ErrorClass::OutOfStringSpace);
  }
#endif
  read_record_byte_by_byte(text);
}

// Kept out of line, as read_block_after_rest is: inlined into the loading
// loop with the common line, these rarer paths took the registers that loop
// wants, and every record paid for the values kept on the stack instead
// (some 13 000 instructions a run of the bench's listing in the optimised
// builds).
[[gnu::noinline]] void RecordReader::read_record_byte_by_byte(RecordText& text) {
  require_open();
  RawField collected(text);
  try {
    int first;
    do {
      first = take();
    } while (first == ' ');
    if (first == kEnd) throw StepFailure(ErrorClass::InputPastEndOfFile);

    if (first == kQuote) {
      collected.add(kQuote);
      collect_quoted(collected);
    } else {
      collect_unquoted(first, collected);
    }
    collected.shape();
  } catch (const std::bad_alloc&) {
    collected.drop();
    throw StepFailure(ErrorClass::OutOfStringSpace);
  } catch (...) {
    collected.drop();
    throw;
  }
}

// After the opening quote: everything up to the closing quote, then the
// closing phase, which ends the record at a comma or a line end and leaves
// any other byte to begin the next record.
void RecordReader::collect_quoted(RawField& text) {
  // The byte taken before `c`: the opening quote, or a NUL passed over.
  int before = kQuote;
  for (;;) {
    int c = take();
    if (c == kEnd) return;
    if (c == kQuote) break;
    if (c == 0) {
      c = take_after_nuls();
      if (c == kEnd) return;
      if (c == kQuote) break;
      before = 0;
    }
    if (c == '\n' && before != '\r') ++bare_line_feeds_;
    before = c;
    text.add(static_cast<char>(c));
  }
  for (;;) {
    int c = take();
    if (c == ' ') continue;
    if (c == ',' || c == kEnd) return;
    if (c == '\r') {
      skip_line_feed_after_return();
      return;
    }
    put_back();
    return;
  }
}

// Up to a comma, a CR or the end of the data. LFs are dropped, and so is a CR
// directly after them, which then does not end the record. An LF met here
// has no CR before it, since a CR would have ended the record, unless that
// CR is one just dropped.
void RecordReader::collect_unquoted(int first, RawField& text) {
  int c = first;
  for (;;) {
    switch (c) {
      case kEnd:
      case ',':
        return;
      case '\r':
        skip_line_feed_after_return();
        return;
      case '\n':
        ++bare_line_feeds_;
        for (;;) {
          c = take();
          if (c == '\n') {
            ++bare_line_feeds_;
            continue;
          }
          if (c != '\r') break;
          c = take();  // after the dropped CR
          if (c != '\n') break;
          // The LF of a CR LF: dropped like the others, but no bare one.
        }
        continue;
      case 0:
        c = take_after_nuls();
        continue;
      default:
        // The byte, still in the buffer, and those after it that need no
        // decision, straight from there.
        put_back();
        text.add_run(take_plain_run());
        break;
    }
    c = take();
  }
}

int RecordReader::take_after_nuls() {
  for (;;) {
    // Only within the data: the NUL after it is no byte of the file. A file
    // of nothing but NULs is passed over eight bytes at a time (4 times as
    // fast on a gigabyte of them; KEDRA_PLAIN_FORMS=NUL_SKIP builds the byte
    // by byte form, for the bench's comparison).
#ifndef KEDRA_PLAIN_NUL_SKIP
    for (std::uint64_t word; fill_ - position_ >= sizeof word; position_ += sizeof word) {
      std::memcpy(&word, buffer_.data() + position_, sizeof word);
      if (word != 0) break;
    }
#endif
    while (position_ != fill_ && buffer_[position_] == '\0') ++position_;
    if (const int c = take(); c != 0) return c;
  }
}

// Out of line, as read_record_byte_by_byte is.
[[gnu::noinline]] bool RecordReader::read_block_after_rest() {
  const std::size_t rest = fill_ - position_;
  if (end_ || rest > kBufferRoom - kBlockSize) return false;
  std::memmove(buffer_.data(), buffer_.data() + position_, rest);
  // Until the read succeeds the rest counts as taken, as it is in the byte
  // by byte reading, whose next block takes its place.
  position_ = rest;
  set_fill(rest);
  std::size_t got = 0;
  fail_on(file_->read(buffer_.data() + rest, kBlockSize, &got));
  position_ = 0;
  set_fill(rest + std::min(got, kBlockSize));
  if (got == 0) {
    end_ = true;
    return false;
  }
  return true;
}

std::string_view RecordReader::take_plain_run() {
  // The byte after the data is a NUL, which is not plain: the search stops
  // there at the latest.
  const char* const start = buffer_.data() + position_;
  const std::size_t length = std::strcspn(start, kNotPlainInRecord);
  position_ += length;
  return {start, length};
}

}  // namespace kedra
