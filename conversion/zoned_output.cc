#include "conversion/zoned_output.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace kedra {
namespace {

// True when one of the eight bytes of `word` is below code 32.
bool has_control_code(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  return ((word - 32 * kOnes) & ~word & kHighBits) != 0;
}

// The column after `text`: one further for each character from code 32 up,
// back to 0 at a carriage return, unchanged by the other control codes. Eight
// bytes that hold no control code are counted at once.
int column_after(int column, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (text.size() - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, sizeof word);
      if (!has_control_code(word)) {
        column += 8;
        i += 8;
        continue;
      }
    }
    auto code = static_cast<unsigned char>(text[i++]);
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

ErrorClass ZonedOutput::open(host::FileSystem& fs, std::string_view name) {
  discard();
  std::unique_ptr<host::OutputFile> file;
  ErrorClass outcome = fs.create_for_writing(name, &file);
  if (outcome != ErrorClass::None) return outcome;
  if (!file) return ErrorClass::TooManyFiles;
  file_ = std::move(file);
  filled_ = 0;
  column_ = 0;
  return ErrorClass::None;
}

ErrorClass ZonedOutput::write(std::string_view text) {
  if (!file_) return ErrorClass::BadFileNameOrNumber;
  column_ = column_after(column_, text);
  return append(text);
}

ErrorClass ZonedOutput::advance_zone() {
  if (!file_) return ErrorClass::BadFileNameOrNumber;
  int blanks = kZoneWidth - column_ % kZoneWidth;
  column_ += blanks;
  return append(kZoneOfBlanks.substr(0, static_cast<std::size_t>(blanks)));
}

ErrorClass ZonedOutput::append_across_blocks(std::string_view text) {
  while (!text.empty()) {
    const std::size_t taken = std::min(text.size(), kBlockSize - filled_);
    std::copy_n(text.data(), taken, block_.data() + filled_);
    filled_ += taken;
    text.remove_prefix(taken);
    if (filled_ == kBlockSize) {
      ErrorClass outcome = flush_block();
      if (outcome != ErrorClass::None) return outcome;
    }
  }
  return ErrorClass::None;
}

ErrorClass ZonedOutput::flush_block() {
  ErrorClass outcome = file_->write(std::string_view(block_.data(), filled_));
  filled_ = 0;
  if (outcome != ErrorClass::None) discard();
  return outcome;
}

ErrorClass ZonedOutput::close() {
  if (!file_) return ErrorClass::None;
  if (filled_ != 0) {
    ErrorClass outcome = flush_block();
    if (outcome != ErrorClass::None) return outcome;
  }
  ErrorClass outcome = file_->commit();
  if (outcome != ErrorClass::None) file_->discard();
  file_.reset();
  return outcome;
}

void ZonedOutput::discard() {
  if (file_) file_->discard();
  file_.reset();
  filled_ = 0;
  column_ = 0;
}

}  // namespace kedra
