#include "conversion/zoned_output.h"

#include <algorithm>

namespace kedra {
namespace {

// The column after `text`: one further for each character from code 32 up,
// back to 0 at a carriage return, unchanged by the other control codes. It
// counts back from the end to the last carriage return.
int column_after(int column, std::string_view text) {
  int printable = 0;
  for (std::size_t i = text.size(); i-- > 0;) {
    auto code = static_cast<unsigned char>(text[i]);
    if (code == '\r') return printable;
    printable += code >= 32 ? 1 : 0;
  }
  return column + printable;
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

ErrorClass ZonedOutput::append(std::string_view text) {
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
