#include "host/key_grammar.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "host/code_page_437.h"

namespace kedra::host {
namespace {

constexpr unsigned char kEsc = 27;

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

// The largest number a sequence's field keeps: more than any screen's rows
// or columns, and every larger one names no key either.
constexpr int kLargestNumber = 100'000;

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

// The fields of a sequence's parameter bytes, such as "1;5": each one's
// number, at most kLargestNumber, or nothing for an empty field; no field
// at all for no parameter bytes. Nothing for parameter bytes other than
// digits and ';' (private markers, ':'), which no key or report has.
using Fields = std::vector<std::optional<int>>;
std::optional<Fields> fields_of(std::string_view parameters) {
  Fields fields;
  if (parameters.empty()) return fields;
  fields.emplace_back();
  for (char byte : parameters) {
    if (byte == ';') {
      fields.emplace_back();
    } else if (byte >= '0' && byte <= '9') {
      std::optional<int>& field = fields.back();
      field = std::min(field.value_or(0) * 10 + (byte - '0'), kLargestNumber);
    } else {
      return std::nullopt;
    }
  }
  return fields;
}

// The key that a whole sequence names: `introducer` is [ or O.
KeyKind sequence_key(char introducer, std::string_view parameters, std::string_view intermediates,
                     char final_byte) {
  const std::optional<Fields> fields = fields_of(parameters);
  if (!fields || !intermediates.empty() || fields->size() > 2) return KeyKind::Function;
  // An empty field counts as 1, as xterm counts it.
  std::vector<int> numbers;
  for (const std::optional<int>& field : *fields) numbers.push_back(field.value_or(1));
  const bool csi = introducer == '[';
  if (csi && (final_byte == '~' || final_byte == '^' || final_byte == '@')) {
    const std::optional<KeyKind> key = look_up(kNumberKeys, numbers.empty() ? 1 : numbers[0]);
    if (!key) return KeyKind::Function;
    int modifier = numbers.size() == 2 ? numbers[1] : kNoModifier;
    if (final_byte != '~') {
      if (numbers.size() == 2) return KeyKind::Function;
      modifier = final_byte == '^' ? kCtrl : kCtrlShift;
    }
    return modified(*key, modifier);
  }
  // rxvt: Shift with an arrow is CSI and a small letter, Ctrl with one SS3.
  char letter = final_byte;
  int modifier = kNoModifier;
  if (final_byte >= 'a' && final_byte <= 'd' && numbers.empty()) {
    letter = static_cast<char>(final_byte - 'a' + 'A');
    modifier = csi ? kShift : kCtrl;
  }
  const std::optional<KeyKind> key = look_up(kLetterKeys, letter);
  if (!key) return KeyKind::Function;
  // ESC [ 1 ; 5 D and the older ESC [ 5 D, ESC O 5 D.
  if (numbers.size() == 2 && numbers[0] != 1) return KeyKind::Function;
  if (!numbers.empty()) modifier = numbers.back();
  return modified(*key, modifier);
}

bool is_parameter(char byte) {
  return byte >= 0x30 && byte <= 0x3F;
}
bool is_intermediate(char byte) {
  return byte >= 0x20 && byte <= 0x2F;
}
bool is_final(char byte) {
  return byte >= 0x40 && byte <= 0x7E;
}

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
    return whole(KeyKind::Function, is_final(bytes[3]) ? 4 : 3);
  }
  std::size_t at = 2;
  while (at < bytes.size() && is_parameter(bytes[at])) ++at;
  const std::size_t parameters_end = at;
  while (at < bytes.size() && is_intermediate(bytes[at])) ++at;
  if (at == bytes.size()) {
    // ESC O alone, once its wait is over, was Alt with O.
    const KeyKind unfinished = at == 2 && introducer == 'O' ? KeyKind::Refused : KeyKind::Function;
    return {false, Key{unfinished}, at, KeyDecoder::kSequenceWait};
  }
  if (!is_final(bytes[at])) return whole(KeyKind::Function, at);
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
    const auto continuation = static_cast<unsigned char>(bytes[i]);
    if ((continuation & 0xC0) != 0x80) return whole(KeyKind::Refused, i);
    code_point = (code_point << 6) | (continuation & 0x3F);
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

}  // namespace

std::size_t end_of_sequence_body(std::string_view bytes, std::size_t at) {
  while (at < bytes.size() && (is_parameter(bytes[at]) || is_intermediate(bytes[at]))) ++at;
  return at;
}

Match match_overlong(std::string_view bytes) {
  const bool alt = bytes.size() > 1 && bytes[1] == kEsc;
  const Key key{alt ? KeyKind::Refused : KeyKind::Function};
  const std::size_t at = end_of_sequence_body(bytes, alt ? 3 : 2);
  if (at == bytes.size()) return {false, key, at, KeyDecoder::kSequenceWait};
  return {true, key, is_final(bytes[at]) ? at + 1 : at};
}

Match match_front(std::string_view bytes, KeyDecoder::Input input) {
  const auto first = static_cast<unsigned char>(bytes[0]);
  const bool terminal = input != KeyDecoder::Input::Redirected;
  if (terminal && first == kEsc) return match_escape(bytes, input);
  if (first >= 0x80 && input == KeyDecoder::Input::Utf8Terminal) return match_utf8(bytes);
  return {true, key_for_byte(first, terminal), 1};
}

std::optional<FoundReport> cursor_report_at(std::string_view bytes, std::size_t longest) {
  if (!bytes.starts_with("\x1b[")) return std::nullopt;
  std::size_t at = 2;
  while (at < bytes.size() && at < longest && is_parameter(bytes[at])) ++at;
  if (at == bytes.size() || bytes[at] != 'R') return std::nullopt;
  const std::optional<Fields> fields = fields_of(bytes.substr(2, at - 2));
  if (!fields || fields->size() != 2 || !(*fields)[0] || !(*fields)[1]) return std::nullopt;
  return FoundReport{{*(*fields)[0] - 1L, *(*fields)[1] - 1L}, at + 1};
}

}  // namespace kedra::host
