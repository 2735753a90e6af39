#include "host/key_decoder.h"

#include <array>
#include <utility>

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

// The escape sequences of the terminal, without their ESC. A complete
// sequence that is not listed is a function key.
struct Sequence {
  std::string_view bytes;
  KeyKind kind;
};
constexpr std::array<Sequence, 33> kSequences{{
    {"[A", KeyKind::Refused},      {"OA", KeyKind::Refused},  // Up
    {"[B", KeyKind::Refused},      {"OB", KeyKind::Refused},  // Down
    {"[C", KeyKind::Right},        {"OC", KeyKind::Right},          {"[D", KeyKind::Left},
    {"OD", KeyKind::Left},         {"[H", KeyKind::Home},           {"OH", KeyKind::Home},
    {"[1~", KeyKind::Home},        {"[7~", KeyKind::Home},          {"[F", KeyKind::End},
    {"OF", KeyKind::End},          {"[4~", KeyKind::End},           {"[8~", KeyKind::End},
    {"[2~", KeyKind::Insert},      {"[3~", KeyKind::Delete},        {"[1;5D", KeyKind::WordLeft},
    {"[5D", KeyKind::WordLeft},    {"O5D", KeyKind::WordLeft},      {"Od", KeyKind::WordLeft},
    {"[1;5C", KeyKind::WordRight}, {"[5C", KeyKind::WordRight},     {"O5C", KeyKind::WordRight},
    {"Oc", KeyKind::WordRight},    {"[1;5F", KeyKind::DeleteToEnd}, {"[5F", KeyKind::DeleteToEnd},
    {"O5F", KeyKind::DeleteToEnd}, {"[4;5~", KeyKind::DeleteToEnd}, {"[8;5~", KeyKind::DeleteToEnd},
    {"[8^", KeyKind::DeleteToEnd}, {"[4^", KeyKind::DeleteToEnd},
}};

KeyKind sequence_kind(std::string_view bytes) {
  for (const Sequence& sequence : kSequences) {
    if (sequence.bytes == bytes) return sequence.kind;
  }
  return KeyKind::Function;
}

bool is_letter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_parameter(unsigned char c) {
  return c >= 0x20 && c <= 0x3F;  // parameter and intermediate bytes
}
bool is_final(unsigned char c) {
  return c >= 0x40 && c <= 0x7E;
}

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
}

Key KeyDecoder::take(std::size_t length, Key key) {
  pending_.erase(0, length);
  return key;
}

// Matches the sequence that starts with the ESC at the front. The bytes
// after ESC [ or ESC O run up to a final byte; a byte that can be neither
// ends the sequence before it, as a key of no effect, and is decoded anew.
KeyDecoder::Match KeyDecoder::match_escape() const {
  const std::string_view bytes(pending_);
  if (bytes.size() < 2) return {Match::Unfinished, Key{KeyKind::Clear}, 1};
  const auto second = static_cast<unsigned char>(bytes[1]);
  if (second != '[' && second != 'O') {
    if (is_letter(second)) return {Match::Whole, Key{KeyKind::Refused}, 2};  // Alt
    return {Match::Whole, Key{KeyKind::Clear}, 1};
  }
  const Key unfinished{second == 'O' ? KeyKind::Refused : KeyKind::Function};
  std::size_t at = 2;
  // The Linux console's function keys: ESC [ [ and a letter.
  if (second == '[' && bytes.size() > 2 && bytes[2] == '[') {
    if (bytes.size() < 4) return {Match::Unfinished, unfinished, 3};
    return {Match::Whole, Key{KeyKind::Function}, is_final(bytes[3]) ? 4u : 3u};
  }
  while (at < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[at]);
    if (is_final(c)) {
      return {Match::Whole, Key{sequence_kind(bytes.substr(1, at))}, at + 1};
    }
    if (!is_parameter(c)) return {Match::Whole, Key{KeyKind::Function}, at};
    ++at;
  }
  return {Match::Unfinished, unfinished, at};
}

std::optional<Key> KeyDecoder::next(Clock::time_point now) {
  if (pending_.empty()) return std::nullopt;
  const auto first = static_cast<unsigned char>(pending_[0]);
  if (!terminal_ || first != kEsc) return take(1, key_for_byte(first, terminal_));
  const Match match = match_escape();
  if (match.outcome == Match::Whole) return take(match.length, match.key);
  if (now - last_byte_ >= kEscapeWait) return take(match.length, match.key);
  return std::nullopt;
}

std::optional<KeyDecoder::Clock::time_point> KeyDecoder::deadline() const {
  if (!terminal_ || pending_.empty() || static_cast<unsigned char>(pending_[0]) != kEsc) {
    return std::nullopt;
  }
  if (match_escape().outcome == Match::Whole) return std::nullopt;
  return last_byte_ + kEscapeWait;
}

std::optional<Key> KeyDecoder::next_at_end() {
  return next(last_byte_ + kEscapeWait);
}

}  // namespace kedra::host
