#include "conversion/zoned_output.h"

#include <algorithm>
#include <cstring>

#include "conversion/byte_words.h"
#include "runtime/step_failure.h"

namespace kedra {

void ZonedOutput::open(host::FileSystem& fs, std::string_view name) {
  discard();
  std::unique_ptr<host::OutputFile> file;
  fail_on(fs.create_for_writing(name, &file));
  if (!file) throw StepFailure(ErrorClass::TooManyFiles);
  file_ = std::move(file);
  filled_ = 0;
  column_ = 0;
}

void ZonedOutput::fail_not_open() {
  throw StepFailure(ErrorClass::BadFileNameOrNumber);
}

unsigned ZonedOutput::column_after_control_codes(unsigned column, std::string_view text) {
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

void ZonedOutput::write_line_across_blocks(std::span<const std::string_view> items) {
  bool first = true;
  for (std::string_view item : items) {
    if (!first) put_zone_blanks();
    first = false;
    put_text(item);
  }
  put_line_end();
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
    if (filled_ == kBlockSize) pass_on(kBlockSize);
  }
}

void ZonedOutput::pass_on(std::size_t count) {
  ErrorClass outcome = file_->write(std::string_view(block_.data(), count));
  filled_ -= count;
  std::memmove(block_.data(), block_.data() + count, filled_);
  if (outcome != ErrorClass::None) discard();
  fail_on(outcome);
}

void ZonedOutput::close() {
  if (!file_) return;
  if (filled_ != 0) pass_on(filled_);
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
