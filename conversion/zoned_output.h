// The names file as the writer sees it: text written in print zones of 14
// columns and handed to the host file in blocks of 512 bytes. An operation
// that fails raises a StepFailure with the class of the failure.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "errors/error_class.h"
#include "host/file_system.h"

namespace kedra {

class ZonedOutput {
 public:
  static constexpr std::size_t kBlockSize = 512;
  static constexpr unsigned kZoneWidth = 14;

  ZonedOutput() = default;
  ZonedOutput(const ZonedOutput&) = delete;
  ZonedOutput& operator=(const ZonedOutput&) = delete;
  ~ZonedOutput() { discard(); }

  // Opens `name` for writing through `fs`; the column count starts at 0.
  void open(host::FileSystem& fs, std::string_view name);

  // Writes `text`, keeping the column count: +1 for each character from code
  // 32 up, back to 0 at a carriage return, unchanged by other control codes.
  // A failed write drops the file at once: nothing of it is put in place, and
  // every later write fails as one to a file that is not open.
  void write(std::string_view text) {
    require_open();
    put_text(text);
  }
  // Writes blanks up to the next print zone: 1 to 14, never none.
  void advance_zone() {
    require_open();
    put_zone_blanks();
  }
  void line_end() {
    require_open();
    put_line_end();
  }
  // Writes a whole line: `items` with the blanks to the next zone between
  // each two, then the line end, as the calls above would one by one.
  void write_line(std::initializer_list<std::string_view> items);

  // Writes what is still held back and puts the file in place. Does nothing
  // when the file is not open.
  void close();
  // Drops the file; an existing destination keeps its content.
  void discard();

 private:
  static constexpr std::string_view kLineEnd = "\r\n";

  // Puts `text` in the block, handing each full block to the file; the
  // column count is the caller's. Most texts fit in the block as it is.
  void append(std::string_view text) {
    if (text.size() >= kBlockSize - filled_) return append_across_blocks(text);
    std::char_traits<char>::copy(block_.data() + filled_, text.data(), text.size());
    filled_ += text.size();
  }
  void append_across_blocks(std::string_view text);
  void put_text(std::string_view text);
  void put_zone_blanks();
  void put_line_end() {
    column_ = 0;  // the CR's doing; the LF leaves it
    append(kLineEnd);
  }
  void flush_block();
  // A file that is not open, or was dropped after a failure, takes nothing.
  void require_open() const;

  std::unique_ptr<host::OutputFile> file_;
  std::array<char, kBlockSize> block_;
  std::size_t filled_ = 0;
  unsigned column_ = 0;
};

}  // namespace kedra
