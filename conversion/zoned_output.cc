#include "conversion/zoned_output.h"

#include <algorithm>

namespace kedra {
namespace {

void count_columns(std::string_view text, int* column) {
  for (char c : text) {
    auto code = static_cast<unsigned char>(c);
    if (code >= 32) {
      ++*column;
    } else if (code == '\r') {
      *column = 0;
    }
  }
}

}  // namespace

ErrorClass ZonedOutput::open(host::FileSystem& fs, std::string_view name) {
  discard();
  std::unique_ptr<host::OutputFile> file;
  ErrorClass outcome = fs.create_for_writing(name, &file);
  if (outcome != ErrorClass::None) return outcome;
  if (!file) return ErrorClass::TooManyFiles;
  file_ = std::move(file);
  block_.clear();
  block_.reserve(kBlockSize);
  column_ = 0;
  return ErrorClass::None;
}

ErrorClass ZonedOutput::write(std::string_view text) {
  if (!file_) return ErrorClass::BadFileNameOrNumber;
  count_columns(text, &column_);
  while (!text.empty()) {
    std::size_t room = kBlockSize - block_.size();
    std::size_t take = std::min(room, text.size());
    block_.append(text.substr(0, take));
    text.remove_prefix(take);
    if (block_.size() == kBlockSize) {
      ErrorClass outcome = flush_block();
      if (outcome != ErrorClass::None) return outcome;
    }
  }
  return ErrorClass::None;
}

ErrorClass ZonedOutput::advance_zone() {
  int blanks = kZoneWidth - column_ % kZoneWidth;
  return write(std::string(static_cast<std::size_t>(blanks), ' '));
}

ErrorClass ZonedOutput::flush_block() {
  ErrorClass outcome = file_->write(block_);
  block_.clear();
  if (outcome != ErrorClass::None) discard();
  return outcome;
}

ErrorClass ZonedOutput::close() {
  if (!file_) return ErrorClass::None;
  if (!block_.empty()) {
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
  block_.clear();
  column_ = 0;
}

}  // namespace kedra
