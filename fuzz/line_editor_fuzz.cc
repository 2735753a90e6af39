// Any bytes as keyboard input, through the key decoder, into the line
// editor. Every entry holds at most 255 characters with the cursor inside
// it, and the screen bytes that show it, played on a plain 80-column
// terminal written here, leave exactly the prompt, the entry and blanks
// behind it, with the terminal's cursor where the model says it is.
//
// Input: byte 1 sets the mode (bit 0: a terminal decoder rather than one
// byte one key; bit 1: the entry is shown; bits 2-4: the size of the pieces
// the bytes arrive in; bit 5: a pause after every piece, as long as the
// lone ESC's wait or, with bit 7, as the sequence's; bit 6: a UTF-8
// terminal), byte 2 the length of the first prompt; the rest is the
// keyboard input.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/key_decoder.h"
#include "runtime/entry_value.h"
#include "runtime/line_editor.h"
#include "runtime/screen.h"

namespace {

using kedra::LineEditor;
using kedra::Screen;
using kedra::host::Key;
using kedra::host::KeyDecoder;
using kedra::host::KeyKind;

constexpr long kWidth = static_cast<long>(Screen::kWidth);
constexpr std::size_t kMaxPrompt = 170;

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "line_editor_fuzz: %s\n", what);
  std::abort();
}

long linear(Screen::Position at) {
  return at.row * kWidth + static_cast<long>(at.count);
}

// A terminal of 80 columns and as many rows as are reached, that knows the
// bytes the screen model emits: characters, CR, LF, the bell and the cursor
// moves ESC [ n A/B/C/D. A character written in column 80 leaves the cursor
// just past it (column index 80); from there only CR, LF or a vertical move
// is unambiguous.
class Terminal {
 public:
  void play(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const char c = bytes[i];
      if (c == '\r') {
        col_ = 0;
      } else if (c == '\n') {
        ++row_;
        if (row_ > max_row_) max_row_ = row_;
      } else if (c == '\a') {
      } else if (c == '\x1b') {
        if (i + 1 >= bytes.size() || bytes[i + 1] != '[') fault("ESC without [");
        i += 2;
        long amount = 0;
        while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9') {
          amount = amount * 10 + (bytes[i++] - '0');
          if (amount > 100000) fault("a move of no sense");
        }
        if (i >= bytes.size() || amount == 0) fault("an unfinished or empty move");
        move(bytes[i], amount);
      } else {
        if (static_cast<unsigned char>(c) < 0x20) fault("a control byte written as a character");
        if (col_ >= kWidth) fault("a character written past column 80");
        const long at = row_ * kWidth + col_;
        reach(at + 1);
        cells_[static_cast<std::size_t>(at)] = c;
        written_end_ = std::max(written_end_, at + 1);
        ++col_;
      }
    }
  }

  Screen::Position position() const { return {row_, static_cast<std::size_t>(col_)}; }
  // Up to `count` cells from linear position `at`; unwritten ones are 00h.
  std::string_view text(long at, long count) {
    reach(at + count);
    return std::string_view(cells_).substr(static_cast<std::size_t>(at),
                                           static_cast<std::size_t>(count));
  }
  // The end of what was ever written, as a linear position.
  long written_end() const { return written_end_; }

 private:
  void move(char direction, long amount) {
    switch (direction) {
      case 'A':
        if (amount > row_) fault("a move above the first row");
        row_ -= amount;
        break;
      case 'B':
        if (row_ + amount > max_row_) fault("a move below the rows reached");
        row_ += amount;
        break;
      case 'C':
        if (col_ >= kWidth) fault("a move right from just past column 80");
        if (col_ + amount >= kWidth) fault("a move right past column 80");
        col_ += amount;
        break;
      case 'D':
        if (col_ >= kWidth) fault("a move left from just past column 80");
        if (amount > col_) fault("a move left past column 1");
        col_ -= amount;
        break;
      default:
        fault("an unknown move");
    }
  }

  // Makes room for cells up to linear position `end`, in whole screens.
  void reach(long end) {
    const auto needed = static_cast<std::size_t>(end);
    if (needed > cells_.size()) cells_.resize(needed + 25 * Screen::kWidth, '\0');
  }

  long row_ = 0;
  long col_ = 0;
  long written_end_ = 0;
  long max_row_ = 0;
  std::string cells_;
};

// One fuzz run: the entries read one after the other, as the console reads
// its prompts.
class Run {
 public:
  Run(bool shown, std::size_t prompt_length) : shown_(shown), screen_(Screen::Kind::Terminal) {
    begin_entry(prompt_length);
  }

  void press(Key key) {
    if (key.kind == KeyKind::Character && static_cast<unsigned char>(key.character) < 0x20) {
      fault("a control byte as a character key");
    }
    const LineEditor::Outcome outcome = editor_.press(key);
    const std::string& entry = editor_.entry();
    if (entry.size() > LineEditor::kMaxLength) fault("an entry of more than 255 characters");
    if (editor_.cursor() > entry.size()) fault("the cursor outside the entry");
    if (outcome == LineEditor::Outcome::Beep && key.kind != KeyKind::Refused &&
        entry.size() != LineEditor::kMaxLength) {
      fault("a beep with room left");
    }
    const bool ended =
        outcome == LineEditor::Outcome::Enter || outcome == LineEditor::Outcome::Break;
    if (shown_) check_view(ended);
    if (ended) {
      const std::optional<std::string> value = kedra::entry_value(entry);
      if (value && value->size() > entry.size()) fault("a value longer than its entry");
      screen_.line_end();
      begin_entry(entry.size() % 83);
    }
  }

 private:
  void begin_entry(std::size_t prompt_length) {
    const std::string prompt(prompt_length, 'P');  // shorter than kMaxPrompt
    prompt_start_ = linear(screen_.position());
    screen_.write(prompt);
    editor_.start(shown_ ? &screen_ : nullptr);
    if (!editor_.entry().empty() || editor_.cursor() != 0) {
      fault("an entry that does not start empty");
    }
    origin_ = linear(screen_.position());
    prompt_length_ = static_cast<long>(prompt_length);
    sync();
  }

  void sync() {
    terminal_.play(screen_.take_bytes());
    if (terminal_.position() != screen_.position()) fault("the terminal's cursor is elsewhere");
  }

  void check_view(bool ended) {
    sync();
    const std::string& entry = editor_.entry();
    static const std::string prompts(kMaxPrompt, 'P');
    if (terminal_.text(prompt_start_, prompt_length_) !=
        std::string_view(prompts).substr(0, static_cast<std::size_t>(prompt_length_))) {
      fault("the prompt was overwritten");
    }
    const long size = static_cast<long>(entry.size());
    if (terminal_.text(origin_, size) != entry) fault("the screen does not show the entry");
    const long behind_start = origin_ + size;
    const std::string_view behind =
        terminal_.text(behind_start, std::max(0L, terminal_.written_end() - behind_start));
    if (behind.find_first_not_of(std::string_view(" \0", 2)) != std::string_view::npos) {
      fault("text left behind the entry");
    }
    const Screen::Position now = screen_.position();
    const long expected = origin_ + (ended ? size : static_cast<long>(editor_.cursor()));
    if (linear(now) != expected) fault("the cursor is not at the entry's cursor");
    if (ended && size > 0 && expected % kWidth == 0 && now.count != Screen::kWidth) {
      fault("an ended entry that fills its row leaves the cursor on the next one");
    }
  }

  bool shown_;
  Screen screen_;
  Terminal terminal_;
  LineEditor editor_;
  long prompt_start_ = 0;
  long prompt_length_ = 0;
  long origin_ = 0;
};

bool valid_kind(KeyKind kind) {
  return static_cast<int>(kind) <= static_cast<int>(KeyKind::Refused);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const bool terminal = data[0] & 1;
  const bool shown = data[0] & 2;
  const std::size_t piece = 1 + ((data[0] >> 2) & 7);
  const bool pause = data[0] & 0x20;
  const bool utf8 = data[0] & 0x40;
  const auto pause_length = (data[0] & 0x80) ? KeyDecoder::kSequenceWait : KeyDecoder::kEscapeWait;
  const std::string_view input(reinterpret_cast<const char*>(data + 2), size - 2);

  Run run(shown, data[1] % kMaxPrompt);
  KeyDecoder decoder(!terminal ? KeyDecoder::Input::Redirected
                     : utf8    ? KeyDecoder::Input::Utf8Terminal
                               : KeyDecoder::Input::Terminal);
  KeyDecoder::Clock::time_point now{};
  auto take_keys = [&](bool at_end) {
    // Every key takes at least one byte, so the keys are bounded.
    for (std::size_t keys = 0;; ++keys) {
      if (keys > input.size()) fault("the decoder gives keys without bytes");
      const auto deadline = decoder.deadline();
      const std::optional<Key> key = at_end ? decoder.next_at_end() : decoder.next(now);
      if (!at_end && key && deadline && now < *deadline) fault("a key before its deadline");
      if (!key) {
        // Bytes that wait with no deadline would wait for ever: a copy that
        // is told the input ends must then have nothing left to give.
        if (!decoder.deadline()) {
          KeyDecoder ended = decoder;
          if (ended.next_at_end()) fault("bytes wait with no deadline");
        }
        break;
      }
      if (!valid_kind(key->kind)) fault("a key of no kind");
      run.press(*key);
    }
  };
  for (std::size_t at = 0; at < input.size(); at += piece) {
    decoder.feed(input.substr(at, piece), now);
    take_keys(false);
    now += pause ? pause_length : std::chrono::milliseconds(1);
    if (const auto deadline = decoder.deadline(); deadline && *deadline <= now) take_keys(false);
  }
  take_keys(true);
  // Nothing is left behind: a plain character fed now is that key alone.
  decoder.feed("z", now);
  const std::optional<Key> last = decoder.next_at_end();
  if (!last || last->kind != KeyKind::Character || last->character != 'z' ||
      decoder.next_at_end()) {
    fault("bytes left in the decoder at the end");
  }
  return 0;
}
