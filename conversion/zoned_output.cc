#include "conversion/zoned_output.h"

#include <algorithm>
#include <cstring>

#include "conversion/byte_words.h"
#include "runtime/step_failure.h"

namespace kedra {
namespace {

// True when a byte of `text` is below code 32. A text of four bytes or
// more is read as words, the last of them overlapping the one before it:
// nothing outside the text is read, and a text of up to sixteen bytes takes
// two words.
bool has_control_code(std::string_view text) {
  using byte_words::kWordSize;
  const char* const bytes = text.data();
  const std::size_t size = text.size();
  auto marks = [](std::uint64_t word) { return byte_words::bytes_below(word, 32); };
  if (size >= kWordSize) {
    std::uint64_t found =
        marks(byte_words::load(bytes)) | marks(byte_words::load(bytes + size - kWordSize));
    for (std::size_t i = kWordSize; i + kWordSize < size; i += kWordSize) {
      found |= marks(byte_words::load(bytes + i));
    }
    return found != 0;
  }
  if (size >= 4) {
    // Both halves of a word from the first four bytes and the last four.
    return marks(byte_words::load_half(bytes) | (byte_words::load_half(bytes + size - 4) << 32)) !=
           0;
  }
  for (std::size_t i = 0; i < size; ++i) {
    if (static_cast<unsigned char>(bytes[i]) < 32) return true;
  }
  return false;
}

// The column after `text`: one further for each character from code 32 up,
// back to 0 at a carriage return, unchanged by the other control codes. A
// text without control codes, as most are, is counted at once.
unsigned column_after(unsigned column, std::string_view text) {
  if (!has_control_code(text)) return column + static_cast<unsigned>(text.size());
  for (char c : text) {
    auto code = static_cast<unsigned char>(c);
    if (code >= 32) {
      ++column;
    } else if (code == '\r') {
      column = 0;
    }
  }
  return column;
}

// The blanks from `column` to the next print zone: 1 to 14, never none.
std::size_t blanks_to_next_zone(unsigned column) {
  return ZonedOutput::kZoneWidth - column % ZonedOutput::kZoneWidth;
}

constexpr std::string_view kZoneOfBlanks = "              ";
static_assert(kZoneOfBlanks.size() == ZonedOutput::kZoneWidth);

}  // namespace

void ZonedOutput::open(host::FileSystem& fs, std::string_view name) {
  discard();
  std::unique_ptr<host::OutputFile> file;
  fail_on(fs.create_for_writing(name, &file));
  if (!file) throw StepFailure(ErrorClass::TooManyFiles);
  file_ = std::move(file);
  filled_ = 0;
  column_ = 0;
}

void ZonedOutput::require_open() const {
  if (!file_) throw StepFailure(ErrorClass::BadFileNameOrNumber);
}

void ZonedOutput::write_line(std::initializer_list<std::string_view> items) {
  require_open();
  // The most the line can take: each item, a whole zone of blanks before
  // each, and the line end.
  std::size_t most = kLineEnd.size();
  for (std::string_view item : items) most += kZoneWidth + item.size();
  if (most > kBlockSize - filled_) {
    // The line crosses into the next block: item by item.
    bool first = true;
    for (std::string_view item : items) {
      if (!first) put_zone_blanks();
      first = false;
      put_text(item);
    }
    put_line_end();
    return;
  }
  // Laid out in the block at a stroke: a zone's worth of blanks is stored
  // each time, and only as many of them as the zone needs are kept.
  char* at = block_.data() + filled_;
  unsigned column = column_;
  bool first = true;
  for (std::string_view item : items) {
    if (!first) {
      const std::size_t blanks = blanks_to_next_zone(column);
      std::memcpy(at, kZoneOfBlanks.data(), kZoneOfBlanks.size());
      at += blanks;
      column += static_cast<unsigned>(blanks);
    }
    first = false;
    std::memcpy(at, item.data(), item.size());
    at += item.size();
    column = column_after(column, item);
  }
  std::memcpy(at, kLineEnd.data(), kLineEnd.size());
  filled_ = static_cast<std::size_t>(at + kLineEnd.size() - block_.data());
  column_ = 0;  // the CR's doing; the LF leaves it
}

void ZonedOutput::put_text(std::string_view text) {
  column_ = column_after(column_, text);
  append(text);
}

void ZonedOutput::put_zone_blanks() {
  const std::size_t count = blanks_to_next_zone(column_);
  column_ += static_cast<unsigned>(count);
  if (kBlockSize - filled_ > kZoneOfBlanks.size()) {
    // Room for a whole zone after the blanks: a zone's worth is stored at a
    // stroke, and only `count` of them are taken into the block.
    std::memcpy(block_.data() + filled_, kZoneOfBlanks.data(), kZoneOfBlanks.size());
    filled_ += count;
    return;
  }
  append(kZoneOfBlanks.substr(0, count));
}

void ZonedOutput::append_across_blocks(std::string_view text) {
  while (!text.empty()) {
    const std::size_t taken = std::min(text.size(), kBlockSize - filled_);
    std::copy_n(text.data(), taken, block_.data() + filled_);
    filled_ += taken;
    text.remove_prefix(taken);
    if (filled_ == kBlockSize) flush_block();
  }
}

void ZonedOutput::flush_block() {
  ErrorClass outcome = file_->write(std::string_view(block_.data(), filled_));
  filled_ = 0;
  if (outcome != ErrorClass::None) discard();
  fail_on(outcome);
}

void ZonedOutput::close() {
  if (!file_) return;
  if (filled_ != 0) flush_block();
  ErrorClass outcome = file_->commit();
  if (outcome != ErrorClass::None) file_->discard();
  file_.reset();
  fail_on(outcome);
}

void ZonedOutput::discard() {
  if (file_) file_->discard();
  file_.reset();
  filled_ = 0;
  column_ = 0;
}

}  // namespace kedra
