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

#include "conversion/short_copy.h"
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

  // Opens `name` for writing through `fs`.
  void open(host::FileSystem& fs, std::string_view name);

  // Writes a whole line: `items` with the blanks to the next print zone
  // between each two (1 to 14, never none), then the line end. The column
  // count goes one further for each character from code 32 up, back to 0 at
  // a carriage return, and is unchanged by the other control codes. Every
  // line begins at column 0: the file's start or the line end before it set
  // the count there. A failed write drops the file at once: nothing of it is
  // put in place, and every later write fails as one to a file that is not
  // open.
  template <std::size_t N>
  void write_line(const std::string_view (&items)[N]) {
    static_assert(N != 0);
    require_open();
#ifndef KEDRA_PLAIN_LINE_LAYOUT
    // The most the layout stores: each item, a whole zone of blanks after
    // each but the last, and the line end. A line of up to kLineRoom is laid
    // out at once where the block's content ends, in the room kept past the
    // block's end; only a longer line goes piece by piece (and so does every
    // line in a build with KEDRA_PLAIN_FORMS=LINE_LAYOUT, for the bench's
    // comparison).
    std::size_t most = (N - 1) * kZoneWidth + kLineEnd.size();
    for (std::string_view item : items) most += item.size();
    if (most <= kLineRoom) return end_line_at(lay_out_line(block_.data() + filled_, items));
#endif
    write_line_piece_by_piece(items);
  }

  // Writes the entry line of the names file: the same bytes as
  // write_line({address, " ", name}). Where the address holds no control
  // code, as an address of pairs and hyphens does, its column is its
  // length, and the line is laid out as the zone rules give it for that
  // case: the address, the blanks to the next zone (14 - a for an address
  // of a characters up to 13, 28 - a for one of 14 to 27), then the " " that
  // begins a zone and the 13 blanks to the one after it, and the name at the
  // start of the third zone (character 29), or of the fourth (character 43)
  // after an address of 14 or more. An address with a control code or of
  // two zones or more, or a name longer than kShortText, takes the general
  // layout.
  void write_entry_line(std::string_view address, std::string_view name) {
#ifndef KEDRA_PLAIN_LINE_LAYOUT
    if (file_ && address.size() < 2 * kZoneWidth && name.size() <= kShortText) {
      // The address and kShortText blanks after it: those of the two zone
      // advances, and enough for the first kShortText places to hold the
      // address and blanks only, so that they can be tested all at once.
      char* const start = block_.data() + filled_;
      char* at = copy_short<kShortText>(start, address);
      std::memset(at, ' ', kShortText);
      if (!has_control_code_in_short_places(start)) {
        const std::size_t zones_before_name = address.size() < kZoneWidth ? 2 : 3;
        at = copy_short<kShortText>(start + zones_before_name * kZoneWidth, name);
        std::memcpy(at, kLineEnd.data(), kLineEnd.size());
        return end_line_at(at + kLineEnd.size());
      }
    }
#endif
    write_line({address, " ", name});
  }

  // Writes what is still held back and puts the file in place. Does nothing
  // when the file is not open.
  void close();
  // Drops the file; an existing destination keeps its content.
  void discard();

 private:
  static constexpr std::string_view kLineEnd = "\r\n";
  static constexpr std::string_view kZoneOfBlanks = "              ";
  // The longest line laid out at once: an entry line and then some. The
  // block keeps this much room past its end, so that such a line always
  // fits after what the block holds.
  static constexpr std::size_t kLineRoom = 256;
  // The places of an entry line tested at once for control codes, and the
  // longest name that it copies in fixed steps.
  static constexpr std::size_t kShortText = 32;
  static_assert(kZoneOfBlanks.size() == kZoneWidth);
  // The blanks stored after an entry line's address hold those up to the
  // name: two zone advances, 28 at the most.
  static_assert(kShortText >= 2 * kZoneWidth);
  // An entry line fits in the room past the block: its address (fewer than
  // 28 characters) and the blanks after it, its name (from the fourth
  // zone's start at the latest) and the line end.
  static_assert(2 * kZoneWidth + kShortText <= kLineRoom);
  static_assert(3 * kZoneWidth + kShortText + kLineEnd.size() <= kLineRoom);

  // The column after `text`. A text without control codes, as most are, is
  // counted at once.
  static unsigned column_after(unsigned column, std::string_view text) {
    if (!has_control_code(text)) return column + static_cast<unsigned>(text.size());
    return column_after_control_codes(column, text);
  }
  static unsigned column_after_control_codes(unsigned column, std::string_view text);
  static bool has_control_code(std::string_view text) {
    return std::any_of(text.begin(), text.end(), is_control_code);
  }
  static bool is_control_code(char c) {
    return static_cast<unsigned char>(c) < 32;
  }
  // Whether the kShortText places from `at` hold a control code: whether
  // the lowest code among them is below 32. Every place is tested, with no
  // early exit, which lets the compiler test many at a time.
  static bool has_control_code_in_short_places(const char* at) {
    unsigned char lowest = 0xff;
    for (std::size_t i = 0; i < kShortText; ++i) {
      lowest = std::min(lowest, static_cast<unsigned char>(at[i]));
    }
    return lowest < 32;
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
  static char* lay_out_line(char* at, const std::string_view (&items)[N]) {
    unsigned column = 0;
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
    return at + kLineEnd.size();
  }
  // Copies `text` to `at`; gives where it ends.
  static char* copy(char* at, std::string_view text) {
    std::char_traits<char>::copy(at, text.data(), text.size());
    return at + text.size();
  }
  // Ends a line laid out where the block's content ended: `end` is where it
  // ends, in the block or in the room past it.
  void end_line_at(const char* end) {
    filled_ = static_cast<std::size_t>(end - block_.data());
    if (filled_ >= kBlockSize) pass_on_full_block();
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
  // Hands the block's first kBlockSize bytes to the file and moves what a
  // line laid out past them to the block's start.
  void pass_on_full_block();
  // A file that is not open, or was dropped after a failure, takes nothing.
  void require_open() const {
    if (!file_) fail_not_open();
  }
  [[noreturn]] static void fail_not_open();

  std::unique_ptr<host::OutputFile> file_;
  // The block, and the room for one line past it.
  std::array<char, kBlockSize + kLineRoom> block_;
  std::size_t filled_ = 0;
};

}  // namespace kedra
