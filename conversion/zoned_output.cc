/*
 * Collects output text in one block and hands it to the host file whenever the block fills. Short
 * lines arrive already laid out and end in pass_on_full_block, longer ones go through append; both
 * reach the file in pass_on. Only close commits, so it must follow the last line.
 */
#include "conversion/zoned_output.h"

#include <algorithm>
#include <utility>

#include "runtime/step_failure.h"

namespace kedra {
void ZonedOutput::open(host::FileSystem& fs, std::string_view name) {
  discard();
  std::unique_ptr<host::OutputFile> file;
  fail_on(fs.create_for_writing(name, &file));
  file_ = std::move(file);
  filled_ = 0;
}

void ZonedOutput::fail_not_open() {
  throw StepFailure(ErrorClass::BadFileNameOrNumber);
}

unsigned ZonedOutput::column_after_control_codes(unsigned column, std::string_view text) {
  for (char c : text) {
    // Where plain char is signed, bytes from 80h up would compare below 32 and go uncounted.
    auto code = static_cast<unsigned char>(c);
    if (code >= 32) {
      ++column;
    } else if (code == '\r') {
      column = 0;
    }
  }
  return column;
}

void ZonedOutput::write_line_piece_by_piece(std::span<const std::string_view> items) {
  unsigned column = 0;
  bool first = true;
  for (std::string_view item : items) {
    if (!first) {
      const std::size_t blanks = blanks_to_next_zone(column);
      column += static_cast<unsigned>(blanks);
      append(kZoneOfBlanks.substr(0, blanks));
    }
    first = false;
    column = column_after(column, item);
    append(item);
  }
  append(kLineEnd);
}

void ZonedOutput::append_across_blocks(std::string_view text) {
  while (!text.empty()) {
    // With 500 bytes held, a text of 20 gives 12 here and its last 8 on the next turn.
    const std::size_t taken = std::min(text.size(), kBlockSize - filled_);
    std::copy_n(text.data(), taken, block_.data() + filled_);
    filled_ += taken;
    text.remove_prefix(taken);
    if (filled_ == kBlockSize) pass_on();
  }
}

void ZonedOutput::pass_on() {
  ErrorClass outcome = file_->write(std::string_view(block_.data(), filled_));
  filled_ = 0;
  if (outcome != ErrorClass::None) discard();
  fail_on(outcome);
}

void ZonedOutput::pass_on_full_block() {
  const std::size_t past = filled_ - kBlockSize;
  // A line ending at 530 leaves 18 bytes past the block: pass_on must write 512 only, and the 18
  // then move to the start.
  filled_ = kBlockSize;
  pass_on();
  std::copy_n(block_.data() + kBlockSize, past, block_.data());
  filled_ = past;
}

void ZonedOutput::close() {
  if (!file_) return;
  // A failed write drops the file and throws, so the commit below is not reached without the last
  // bytes.
  if (filled_ != 0) pass_on();
  // The file ends with its commit, whether it was put in place or not.
  ErrorClass outcome = file_->commit();
  file_.reset();
  fail_on(outcome);
}

void ZonedOutput::discard() {
  if (file_) file_->discard();
  file_.reset();
  filled_ = 0;
}

}  // namespace kedra
