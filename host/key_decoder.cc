#include "host/key_decoder.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "host/code_page_437.h"

namespace kedra::host {
namespace {

using std::chrono::milliseconds;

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

// The keys that sequences name by a final letter (xterm) ...
constexpr std::array<std::pair<char, KeyKind>, 6> kLetterKeys{{
    {'A', KeyKind::Refused},  // Up
    {'B', KeyKind::Refused},  // Down
    {'C', KeyKind::Right},
    {'D', KeyKind::Left},
    {'H', KeyKind::Home},
    {'F', KeyKind::End},
}};
// ... and by a number before ~ (VT220), ^ or @ (rxvt's Ctrl and
// Ctrl-Shift; its Shift form ends in $, which the grammar makes an
// intermediate byte, so those sequences name no key).
constexpr std::array<std::pair<int, KeyKind>, 6> kNumberKeys{{
    {1, KeyKind::Home},
    {2, KeyKind::Insert},
    {3, KeyKind::Delete},
    {4, KeyKind::End},
    {7, KeyKind::Home},
    {8, KeyKind::End},
}};

// The modifier of a sequence, as xterm numbers it: 1 plus the bits below.
constexpr int kNoModifier = 1;
constexpr int kShift = 1 + 1;
constexpr int kCtrl = 1 + 4;
constexpr int kCtrlShift = 1 + 4 + 1;

template <typename Table, typename Code>
std::optional<KeyKind> look_up(const Table& table, Code code) {
  for (const auto& [entry, kind] : table) {
    if (entry == code) return kind;
  }
  return std::nullopt;
}

// The key that `kind` becomes with `modifier`.
KeyKind modified(KeyKind kind, int modifier) {
  if (kind == KeyKind::Refused) return kind;  // Up and Down beep however they come
  if (modifier == kNoModifier || modifier == kShift) return kind;
  if (modifier != kCtrl) return KeyKind::Function;
  switch (kind) {
    case KeyKind::Left:
      return KeyKind::WordLeft;
    case KeyKind::Right:
      return KeyKind::WordRight;
    case KeyKind::End:
      return KeyKind::DeleteToEnd;
    default:
      return KeyKind::Function;
  }
}

// The numbers of a parameter string such as "1;5"; an empty field is 1.
// Nothing for parameters that no key of ours has (private markers, ':').
std::optional<std::vector<int>> numbers_of(std::string_view parameters) {
  std::vector<int> numbers{0};
  bool empty_field = true;
  for (char c : parameters) {
    if (c == ';') {
      if (empty_field) numbers.back() = 1;
      numbers.push_back(0);
      empty_field = true;
    } else if (c >= '0' && c <= '9') {
      numbers.back() = std::min(numbers.back() * 10 + (c - '0'), 1000);
      empty_field = false;
    } else {
      return std::nullopt;
    }
  }
  if (empty_field) numbers.back() = 1;
  if (parameters.empty()) numbers.clear();
  return numbers;
}

// The key that a whole sequence names: `introducer` is [ or O.
KeyKind sequence_key(char introducer, std::string_view parameters, std::string_view intermediates,
                     char final_byte) {
  const std::optional<std::vector<int>> numbers = numbers_of(parameters);
  if (!numbers || !intermediates.empty() || numbers->size() > 2) return KeyKind::Function;
  const std::vector<int>& n = *numbers;
  const bool csi = introducer == '[';
  if (csi && (final_byte == '~' || final_byte == '^' || final_byte == '@')) {
    const std::optional<KeyKind> key = look_up(kNumberKeys, n.empty() ? 1 : n[0]);
    if (!key) return KeyKind::Function;
    int modifier = n.size() == 2 ? n[1] : kNoModifier;
    if (final_byte != '~') {
      if (n.size() == 2) return KeyKind::Function;
      modifier = final_byte == '^' ? kCtrl : kCtrlShift;
    }
    return modified(*key, modifier);
  }
  // rxvt: Shift with an arrow is CSI and a small letter, Ctrl with one SS3.
  char letter = final_byte;
  int modifier = kNoModifier;
  if (final_byte >= 'a' && final_byte <= 'd' && n.empty()) {
    letter = static_cast<char>(final_byte - 'a' + 'A');
    modifier = csi ? kShift : kCtrl;
  }
  const std::optional<KeyKind> key = look_up(kLetterKeys, letter);
  if (!key) return KeyKind::Function;
  // ESC [ 1 ; 5 D and the older ESC [ 5 D, ESC O 5 D.
  if (n.size() == 2 && n[0] != 1) return KeyKind::Function;
  if (!n.empty()) modifier = n.back();
  return modified(*key, modifier);
}

bool is_parameter(unsigned char c) {
  return c >= 0x30 && c <= 0x3F;
}
bool is_intermediate(unsigned char c) {
  return c >= 0x20 && c <= 0x2F;
}
bool is_final(unsigned char c) {
  return c >= 0x40 && c <= 0x7E;
}

// How the bytes at the front of the pending input read: a whole key of
// `length` bytes, or the start of one that is awaited for up to `wait` after
// the last byte and then taken as `key` of `length` bytes.
struct Match {
  bool whole;
  Key key;
  std::size_t length;
  milliseconds wait{0};
};

Match whole(KeyKind kind, std::size_t length) {
  return {true, Key{kind}, length};
}

// The sequence that begins with ESC [ or ESC O at the front of `bytes`. A byte
// that can be no part of it ends it before that byte, as a key of no effect.
Match match_sequence(std::string_view bytes) {
  const char introducer = bytes[1];
  // The Linux console's function keys: ESC [ [ and a letter.
  if (introducer == '[' && bytes.size() > 2 && bytes[2] == '[') {
    if (bytes.size() < 4) return {false, Key{KeyKind::Function}, 3, KeyDecoder::kSequenceWait};
    return whole(KeyKind::Function, is_final(static_cast<unsigned char>(bytes[3])) ? 4 : 3);
  }
  std::size_t at = 2;
  while (at < bytes.size() && is_parameter(static_cast<unsigned char>(bytes[at]))) ++at;
  const std::size_t parameters_end = at;
  while (at < bytes.size() && is_intermediate(static_cast<unsigned char>(bytes[at]))) ++at;
  if (at == bytes.size()) {
    // ESC O alone, once its wait is over, was Alt with O.
    const KeyKind unfinished = at == 2 && introducer == 'O' ? KeyKind::Refused : KeyKind::Function;
    return {false, Key{unfinished}, at, KeyDecoder::kSequenceWait};
  }
  const auto c = static_cast<unsigned char>(bytes[at]);
  if (!is_final(c)) return whole(KeyKind::Function, at);
  return whole(sequence_key(introducer, bytes.substr(2, parameters_end - 2),
                            bytes.substr(parameters_end, at - parameters_end), bytes[at]),
               at + 1);
}

// The UTF-8 character at the front of `bytes`: the code page 437 byte that
// shows it, or refused. A byte that cannot continue it ends it before that
// byte.
Match match_utf8(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  std::size_t length = 0;
  char32_t code_point = 0;
  char32_t smallest = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code_point = lead & 0x1F, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code_point = lead & 0x0F, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code_point = lead & 0x07, smallest = 0x10000;
  } else {
    return whole(KeyKind::Refused, 1);
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i == bytes.size()) return {false, Key{KeyKind::Refused}, i, KeyDecoder::kSequenceWait};
    const auto c = static_cast<unsigned char>(bytes[i]);
    if ((c & 0xC0) != 0x80) return whole(KeyKind::Refused, i);
    code_point = (code_point << 6) | (c & 0x3F);
  }
  const std::optional<unsigned char> byte =
      code_point >= smallest ? byte_for_glyph(code_point) : std::nullopt;
  if (!byte) return whole(KeyKind::Refused, length);
  return {true, character_key(static_cast<char>(*byte)), length};
}

// The key at the front of `bytes`, which begins with ESC.
Match match_escape(std::string_view bytes, KeyDecoder::Input input) {
  if (bytes.size() < 2) return {false, Key{KeyKind::Clear}, 1, KeyDecoder::kEscapeWait};
  const auto second = static_cast<unsigned char>(bytes[1]);
  if (second == '[' || second == 'O') return match_sequence(bytes);
  // Alt with the key that follows: refused, the whole key consumed.
  Match alt = whole(KeyKind::Refused, 2);
  if (second == kEsc && bytes.size() > 2 && (bytes[2] == '[' || bytes[2] == 'O')) {
    alt = match_sequence(bytes.substr(1));
  } else if (second == kEsc && bytes.size() == 2) {
    alt = {false, Key{}, 1, KeyDecoder::kEscapeWait};
  } else if (second >= 0x80 && input == KeyDecoder::Input::Utf8Terminal) {
    alt = match_utf8(bytes.substr(1));
  } else {
    return alt;
  }
  return {alt.whole, Key{KeyKind::Refused}, alt.length + 1, alt.wait};
}

// The rest of a sequence too long to keep whole, whose dropped middle makes
// it a key of no effect (Alt with it, when ESC ESC began it): the kept
// parameter and intermediate bytes, then the byte that ends it.
Match match_overlong(std::string_view bytes) {
  const bool alt = bytes.size() > 1 && bytes[1] == kEsc;
  const Key key{alt ? KeyKind::Refused : KeyKind::Function};
  std::size_t at = alt ? 3 : 2;
  while (at < bytes.size() && (is_parameter(static_cast<unsigned char>(bytes[at])) ||
                               is_intermediate(static_cast<unsigned char>(bytes[at]))))
    ++at;
  if (at == bytes.size()) return {false, key, at, KeyDecoder::kSequenceWait};
  return {true, key, is_final(static_cast<unsigned char>(bytes[at])) ? at + 1 : at};
}

Match match_front(std::string_view bytes, KeyDecoder::Input input) {
  const auto first = static_cast<unsigned char>(bytes[0]);
  const bool terminal = input != KeyDecoder::Input::Redirected;
  if (terminal && first == kEsc) return match_escape(bytes, input);
  if (first >= 0x80 && input == KeyDecoder::Input::Utf8Terminal) return match_utf8(bytes);
  return {true, key_for_byte(first, terminal), 1};
}

}  // namespace

Key key_for_byte(unsigned char byte, bool terminal) {
  if (terminal && byte == 127) return Key{KeyKind::Backspace};
  if (byte >= 32) return character_key(static_cast<char>(byte));
  return Key{look_up(kControlBytes, byte).value_or(KeyKind::Refused)};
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
  std::size_t at = introducer + 1;
  while (at < pending_.size() && (is_parameter(static_cast<unsigned char>(pending_[at])) ||
                                  is_intermediate(static_cast<unsigned char>(pending_[at]))))
    ++at;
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
    long numbers[2] = {0, 0};
    std::size_t field = 0;
    std::size_t end = at + 2;
    bool digits = false;
    for (; end < pending_.size() && end - at < kKeptBytes; ++end) {
      const char c = pending_[end];
      if (c >= '0' && c <= '9') {
        numbers[field] = std::min(numbers[field] * 10 + (c - '0'), 100'000L);
        digits = true;
      } else if (c == ';' && field == 0 && digits) {
        field = 1;
        digits = false;
      } else {
        break;
      }
    }
    if (end == pending_.size() || pending_[end] != 'R' || field != 1 || !digits) continue;
    pending_.erase(at, end + 1 - at);
    return CursorReport{numbers[0] - 1, numbers[1] - 1};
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
