// The names file as the writer sees it: lines of text in print zones of 14
// columns, handed to the host file in blocks of 512 bytes. An operation that
// fails raises a StepFailure with the class of the failure.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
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

  // Writes a whole line: `items` with the blanks to the next print zone
  // between each two (1 to 14, never none), then the line end. The column
  // count goes one further for each character from code 32 up, back to 0 at
  // a carriage return, and is unchanged by the other control codes. A failed
  // write drops the file at once: nothing of it is put in place, and every
  // later write fails as one to a file that is not open.
  template <std::size_t N>
  void write_line(const std::string_view (&items)[N]) {
    static_assert(N != 0);
    require_open();
#ifndef KEDRA_PLAIN_LINE_LAYOUT
    // The most the layout stores: each item, a whole zone of blanks after
    // each but the last, and the line end. A line with that much room left
    // in the block is laid out in it at once; one that reaches the block's
    // end is laid out in a line of its own and handed on across the end;
    // only a line longer than that goes piece by piece (and so does every
    // line in a build with KEDRA_PLAIN_FORMS=LINE_LAYOUT, for the bench's
    // comparison).
    std::size_t most = (N - 1) * kZoneWidth + kLineEnd.size();
    for (std::string_view item : items) most += item.size();
    if (most <= kBlockSize - filled_) {
      filled_ =
          static_cast<std::size_t>(lay_out_line(block_.data() + filled_, items) - block_.data());
      if (filled_ == kBlockSize) pass_on();
      return;
    }
    if (most <= kLineRoom) {
      std::array<char, kLineRoom> line;
      const char* end = lay_out_line(line.data(), items);
      return append_across_blocks({line.data(), static_cast<std::size_t>(end - line.data())});
    }
#endif
    write_line_piece_by_piece(items);
  }

  // Writes what is still held back and puts the file in place. Does nothing
  // when the file is not open.
  void close();
  // Drops the file; an existing destination keeps its content.
  void discard();

 private:
  static constexpr std::string_view kLineEnd = "\r\n";
  static constexpr std::string_view kZoneOfBlanks = "              ";
  // The longest line laid out whole where it crosses the block's end: an
  // entry line and then some.
  static constexpr std::size_t kLineRoom = 256;
  static_assert(kZoneOfBlanks.size() == kZoneWidth);

  // The column after `text`. A text without control codes, as most are, is
  // counted at once.
  static unsigned column_after(unsigned column, std::string_view text) {
    if (!has_control_code(text)) return column + static_cast<unsigned>(text.size());
    return column_after_control_codes(column, text);
  }
  static unsigned column_after_control_codes(unsigned column, std::string_view text);
  static bool has_control_code(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 32; });
  }
  // The blanks from `column` to the next print zone: 1 to 14, never none.
  static std::size_t blanks_to_next_zone(unsigned column) {
    return kZoneWidth - column % kZoneWidth;
  }

  // A line laid out at `at` at a stroke: a zone's worth of blanks is stored
  // each time, and only as many of them as the zone needs are kept. The last
  // item's column is never needed: the line end sets it back. Gives where
  // the line ends.
  template <std::size_t N>
  char* lay_out_line(char* at, const std::string_view (&items)[N]) {
    unsigned column = column_;
    for (std::size_t i = 0; i + 1 < N; ++i) {
      at = copy(at, items[i]);
      column = column_after(column, items[i]);
      const std::size_t blanks = blanks_to_next_zone(column);
      std::memcpy(at, kZoneOfBlanks.data(), kZoneOfBlanks.size());
      at += blanks;
      column += static_cast<unsigned>(blanks);
    }
    at = copy(at, items[N - 1]);
    std::memcpy(at, kLineEnd.data(), kLineEnd.size());
    column_ = 0;  // the CR's doing; the LF leaves it
    return at + kLineEnd.size();
  }
  // Copies `text` to `at`; gives where it ends.
  static char* copy(char* at, std::string_view text) {
    std::char_traits<char>::copy(at, text.data(), text.size());
    return at + text.size();
  }
  void write_line_piece_by_piece(std::span<const std::string_view> items);
  // Puts `text` in the block, handing each full block to the file; the
  // column count is the caller's. Most texts fit in the block as it is.
  void append(std::string_view text) {
    if (text.size() >= kBlockSize - filled_) return append_across_blocks(text);
    std::char_traits<char>::copy(block_.data() + filled_, text.data(), text.size());
    filled_ += text.size();
  }
  void append_across_blocks(std::string_view text);
  // Hands what the block holds to the file. A failed write drops the file.
  void pass_on();
  // A file that is not open, or was dropped after a failure, takes nothing.
  void require_open() const {
    if (!file_) fail_not_open();
  }
  [[noreturn]] static void fail_not_open();

  std::unique_ptr<host::OutputFile> file_;
  std::array<char, kBlockSize> block_;
  std::size_t filled_ = 0;
  unsigned column_ = 0;
};

}  // namespace kedra
