#include "host/key_decoder.h"

#include <algorithm>
#include <array>
#include <utility>

#include "host/key_grammar.h"

namespace kedra::host {
namespace {

constexpr unsigned char kEsc = 27;

// The bytes below 32 that the key table names; every other one is refused.
constexpr std::array<std::pair<unsigned char, KeyKind>, 19> kControlBytes{{
    {2, KeyKind::WordLeft},  {3, KeyKind::Break},    {5, KeyKind::DeleteToEnd},
    {6, KeyKind::WordRight}, {7, KeyKind::Refused},  {8, KeyKind::Backspace},
    {9, KeyKind::Tab},       {10, KeyKind::Ignored}, {11, KeyKind::Home},
    {12, KeyKind::Refused},  {13, KeyKind::Enter},   {14, KeyKind::End},
    {18, KeyKind::Insert},   {21, KeyKind::Clear},   {27, KeyKind::Clear},
    {28, KeyKind::Right},    {29, KeyKind::Left},    {30, KeyKind::Refused},
    {31, KeyKind::Refused},
}};

}  // namespace

Key key_for_byte(unsigned char byte, bool terminal) {
  if (terminal && byte == 127) return Key{KeyKind::Backspace};
  if (byte >= 32) return character_key(static_cast<char>(byte));
  for (const auto& [control, kind] : kControlBytes) {
    if (control == byte) return Key{kind};
  }
  return Key{KeyKind::Refused};
}

void KeyDecoder::feed(std::string_view bytes, Clock::time_point now) {
  if (bytes.empty()) return;
  pending_.append(bytes);
  last_byte_ = now;
  keep_front_short();
}

// A sequence still open at the front keeps at most kKeptBytes: the rest of
// its parameter and intermediate bytes is consumed and dropped, however many
// come and in however many reads, and the key it ends in names nothing.
void KeyDecoder::keep_front_short() {
  if (input_ == Input::Redirected || pending_.size() <= kKeptBytes ||
      static_cast<unsigned char>(pending_[0]) != kEsc)
    return;
  const std::size_t introducer = static_cast<unsigned char>(pending_[1]) == kEsc ? 2 : 1;
  if (pending_[introducer] != '[' && pending_[introducer] != 'O') return;
  const std::size_t at = end_of_sequence_body(pending_, introducer + 1);
  if (at <= kKeptBytes) return;
  pending_.erase(kKeptBytes, at - kKeptBytes);
  overlong_ = true;
}

void KeyDecoder::feed_typed_before_raw_mode(std::string_view bytes, Clock::time_point now) {
  std::string typed(bytes);
  std::replace(typed.begin(), typed.end(), '\n', '\r');
  feed(typed, now);
}

Key KeyDecoder::take(std::size_t length, Key key) {
  pending_.erase(0, length);
  overlong_ = false;
  keep_front_short();
  return key;
}

std::optional<Key> KeyDecoder::next(Clock::time_point now) {
  if (pending_.empty()) return std::nullopt;
  const Match match = overlong_ ? match_overlong(pending_) : match_front(pending_, input_);
  if (match.whole || now - last_byte_ >= match.wait) return take(match.length, match.key);
  return std::nullopt;
}

std::optional<CursorReport> KeyDecoder::take_cursor_report() {
  for (std::size_t at = pending_.find("\x1b["); at != std::string::npos;
       at = pending_.find("\x1b[", at + 1)) {
    // A sequence at the front that lost its middle reports nothing.
    if (at == 0 && overlong_) continue;
    const std::optional<FoundReport> found =
        cursor_report_at(std::string_view(pending_).substr(at), kKeptBytes);
    if (!found) continue;
    pending_.erase(at, found->length);
    return found->report;
  }
  return std::nullopt;
}

std::optional<KeyDecoder::Clock::time_point> KeyDecoder::deadline() const {
  if (pending_.empty()) return std::nullopt;
  const Match match = overlong_ ? match_overlong(pending_) : match_front(pending_, input_);
  if (match.whole) return std::nullopt;
  return last_byte_ + match.wait;
}

std::optional<Key> KeyDecoder::next_at_end() {
  return next(last_byte_ + kSequenceWait);
}

}  // namespace kedra::host
