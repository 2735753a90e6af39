#include "conversion/zoned_output.h"

#include <algorithm>
#include <cstring>

#include "conversion/byte_words.h"
#include "runtime/step_failure.h"

namespace kedra {
namespace {

// The column after `text`: one further for each character from code 32 up,
// back to 0 at a carriage return, unchanged by the other control codes. Eight
// bytes that hold no control code are counted at once.
int column_after(int column, std::string_view text) {
  std::size_t i = 0;
  while (text.size() - i >= byte_words::kWordSize &&
         !byte_words::has_byte_below(byte_words::load(text.data() + i), 32)) {
    column += static_cast<int>(byte_words::kWordSize);
    i += byte_words::kWordSize;
  }
  for (; i < text.size(); ++i) {
    auto code = static_cast<unsigned char>(text[i]);
    if (code >= 32) {
      ++column;
    } else if (code == '\r') {
      column = 0;
    }
  }
  return column;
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

void ZonedOutput::write(std::string_view text) {
  require_open();
  column_ = column_after(column_, text);
  append(text);
}

void ZonedOutput::advance_zone() {
  require_open();
  const int blanks = kZoneWidth - column_ % kZoneWidth;
  column_ += blanks;
  const auto count = static_cast<std::size_t>(blanks);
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
