#include "host/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kedra::host {
namespace {

using Clock = KeyDecoder::Clock;
using Input = KeyDecoder::Input;
using std::chrono::milliseconds;

const Clock::time_point kStart{};

std::string describe(const std::vector<Key>& keys) {
  std::string text;
  for (const Key& key : keys) {
    text += std::to_string(static_cast<int>(key.kind));
    if (key.kind == KeyKind::Character)
      text += "'" + std::to_string(static_cast<unsigned char>(key.character)) + "'";
    text += ' ';
  }
  return text;
}

std::string printable(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    text += byte == 27                 ? std::string("ESC ")
            : byte < 32 || byte >= 127 ? "<" + std::to_string(byte) + "> "
                                       : std::string(1, c) + " ";
  }
  return text;
}

// A piece of the input and how long after the piece before it it arrives.
struct Piece {
  std::string bytes;
  milliseconds gap{0};
};

// Feeds the pieces at their times, collecting every key that is ready, and
// settles the rest at the end.
std::vector<Key> decode(const std::vector<Piece>& pieces, Input input = Input::Terminal) {
  KeyDecoder decoder(input);
  std::vector<Key> keys;
  Clock::time_point now = kStart;
  for (const Piece& piece : pieces) {
    now += piece.gap;
    while (auto key = decoder.next(now)) keys.push_back(*key);
    decoder.feed(piece.bytes, now);
    while (auto key = decoder.next(now)) keys.push_back(*key);
  }
  while (auto key = decoder.next_at_end()) keys.push_back(*key);
  return keys;
}

// The longest pause a key may have between two of its bytes: just within
// the lone ESC's wait after an ESC, just within the sequence's wait after
// any other byte.
milliseconds longest_pause_after(std::string_view bytes) {
  return bytes.back() == '\x1b' ? milliseconds(45) : milliseconds(990);
}

// `bytes` cut at `cuts`, each piece after the longest pause.
std::vector<Piece> cut(std::string_view bytes, const std::vector<std::size_t>& cuts) {
  std::vector<Piece> pieces;
  std::size_t from = 0;
  for (std::size_t end : cuts) {
    pieces.push_back({std::string(bytes.substr(from, end - from)), milliseconds(0)});
    from = end;
  }
  pieces.push_back({std::string(bytes.substr(from)), milliseconds(0)});
  for (std::size_t i = 1; i < pieces.size(); ++i)
    pieces[i].gap = longest_pause_after(bytes.substr(0, cuts[i - 1]));
  return pieces;
}

struct SequenceCase {
  const char* bytes;
  Key key;
};

// Each case whole, cut once at every byte, and cut at every byte at once,
// with the longest pause allowed at each cut; a character follows, which
// must stay a key of its own.
void expect_one_key_however_cut(const SequenceCase& c, Input input) {
  const std::string bytes = std::string(c.bytes) + "z";
  const std::string expected = describe({c.key, character_key('z')});
  EXPECT_EQ(describe(decode(cut(bytes, {}), input)), expected) << printable(c.bytes);
  std::vector<std::size_t> every;
  for (std::size_t at = 1; at < bytes.size(); ++at) {
    EXPECT_EQ(describe(decode(cut(bytes, {at}), input)), expected)
        << printable(c.bytes) << "cut at " << at;
    every.push_back(at);
  }
  EXPECT_EQ(describe(decode(cut(bytes, every), input)), expected)
      << printable(c.bytes) << "cut at every byte";
}

TEST(KeyDecoder, EverySequenceInEachFormAlsoSplitAtEveryByte) {
  const Key up_or_down{KeyKind::Refused};
  const Key alt{KeyKind::Refused};
  const Key function{KeyKind::Function};
  const SequenceCase cases[] = {
      // The keys, in the xterm, application (SS3), VT220 and rxvt forms.
      {"\x1b[A", up_or_down},
      {"\x1bOA", up_or_down},
      {"\x1b[B", up_or_down},
      {"\x1bOB", up_or_down},
      {"\x1b[C", Key{KeyKind::Right}},
      {"\x1bOC", Key{KeyKind::Right}},
      {"\x1b[D", Key{KeyKind::Left}},
      {"\x1bOD", Key{KeyKind::Left}},
      {"\x1b[H", Key{KeyKind::Home}},
      {"\x1bOH", Key{KeyKind::Home}},
      {"\x1b[1~", Key{KeyKind::Home}},
      {"\x1b[7~", Key{KeyKind::Home}},
      {"\x1b[F", Key{KeyKind::End}},
      {"\x1bOF", Key{KeyKind::End}},
      {"\x1b[4~", Key{KeyKind::End}},
      {"\x1b[8~", Key{KeyKind::End}},
      {"\x1b[2~", Key{KeyKind::Insert}},
      {"\x1b[3~", Key{KeyKind::Delete}},
      // Ctrl with Left, Right and End: the table's Ctrl keys.
      {"\x1b[1;5D", Key{KeyKind::WordLeft}},
      {"\x1b[5D", Key{KeyKind::WordLeft}},
      {"\x1bO5D", Key{KeyKind::WordLeft}},
      {"\x1bO1;5D", Key{KeyKind::WordLeft}},
      {"\x1bOd", Key{KeyKind::WordLeft}},
      {"\x1b[1;5C", Key{KeyKind::WordRight}},
      {"\x1b[5C", Key{KeyKind::WordRight}},
      {"\x1bOc", Key{KeyKind::WordRight}},
      {"\x1b[1;5F", Key{KeyKind::DeleteToEnd}},
      {"\x1bO5F", Key{KeyKind::DeleteToEnd}},
      {"\x1b[4;5~", Key{KeyKind::DeleteToEnd}},
      {"\x1b[8;5~", Key{KeyKind::DeleteToEnd}},
      {"\x1b[8^", Key{KeyKind::DeleteToEnd}},
      {"\x1b[4^", Key{KeyKind::DeleteToEnd}},
      // Shift alone leaves a key as it is.
      {"\x1b[1;2D", Key{KeyKind::Left}},
      {"\x1b[1;2C", Key{KeyKind::Right}},
      {"\x1b[1;2H", Key{KeyKind::Home}},
      {"\x1b[3;2~", Key{KeyKind::Delete}},
      {"\x1b[d", Key{KeyKind::Left}},
      {"\x1b[1;1D", Key{KeyKind::Left}},
      // An empty field counts as 1.
      {"\x1b[;5D", Key{KeyKind::WordLeft}},
      {"\x1b[;2C", Key{KeyKind::Right}},
      {"\x1b[;~", Key{KeyKind::Home}},
      // Up and Down beep with any modifier.
      {"\x1b[1;5A", up_or_down},
      {"\x1b[1;2B", up_or_down},
      {"\x1b[1;7A", up_or_down},
      {"\x1bOa", up_or_down},
      // Every other modified key, and what names no key: no effect.
      {"\x1b[1;3D", function},  // Alt-Left
      {"\x1b[1;6D", function},  // Ctrl-Shift-Left
      {"\x1b[1;9C", function},  // Meta-Right
      {"\x1b[1;5H", function},  // Ctrl-Home
      {"\x1b[7^", function},    // Ctrl-Home, rxvt
      {"\x1b[2;5~", function},  // Ctrl-Ins
      {"\x1b[3;5~", function},  // Ctrl-Del
      {"\x1b[8@", function},    // Ctrl-Shift-End, rxvt
      {"\x1b[2;3D", function},  // no key of the table
      {"\x1b[2;5D", function},  // Ctrl, but a first parameter other than 1
      {"\x1bOP", function},     // F1
      {"\x1b[11~", function},
      {"\x1b[24;2~", function},   // Shift-F12
      {"\x1b[[A", function},      // F1 on the Linux console
      {"\x1b[200~", function},    // the start of a paste
      {"\x1b[Z", function},       // Shift-Tab
      {"\x1b[?1D", function},     // a private parameter
      {"\x1b[1 D", function},     // an intermediate byte
      {"\x1b[1;1;5D", function},  // three fields
      {"\x1b[1;5;~", function},
      {"\x1b[9;5D", function},                          // Ctrl, but a first parameter other than 1
      {"\x1b[111111111111111111111111111D", function},  // 27 digits: no number overflows
      {"\x1b[1;111111111111111111111111111C", function},
      {"\x1b[1000005D", function},  // more than any field keeps
      {"\x1b[4;1~", Key{KeyKind::End}},
      {"\x1b[3^", function},  // Ctrl-Del, rxvt
      {"\x1b[1;5^", function},
      {"\x1b[4;5^", function},  // rxvt's Ctrl takes no modifier of its own
      {"\x1b[4;2@", function},
      {"\x1b[1;5E", function},  // the keypad's middle
      // Alt with a key: ESC and a byte, or ESC and a whole sequence.
      {"\x1bx", alt},
      {"\x1bQ", alt},
      {"\x1b"
       "1",
       alt},
      {"\x1b.", alt},
      {"\x1b\x7f", alt},
      {"\x1b\r", alt},
      {"\x1b\x1b[D", alt},
      {"\x1b\x1bOD", alt},
      {"\x1b\x1b[1;5D", alt},
      {"\x1b\x1b[3~", alt},
  };
  for (const SequenceCase& c : cases) expect_one_key_however_cut(c, Input::Terminal);
}

TEST(KeyDecoder, UTF8CharactersEnterTheirCodePage437Byte) {
  const SequenceCase cases[] = {
      {"\xc3\xa9", character_key('\x82')},      // é
      {"\xc3\x87", character_key('\x80')},      // Ç
      {"\xc2\xa0", character_key('\xff')},      // no-break space
      {"\xe2\x96\x91", character_key('\xb0')},  // light shade
      {"\xe2\x82\xa7", character_key('\x9e')},  // peseta
      {"\xe2\x82\xac", Key{KeyKind::Refused}},  // the euro sign is not there
      {"\xf0\x9f\x98\x80", Key{KeyKind::Refused}},
      {"\xe0\x83\xa9", Key{KeyKind::Refused}},  // é in too many bytes
      {"\x1b\xc3\xa9", Key{KeyKind::Refused}},  // Alt-é
  };
  for (const SequenceCase& c : cases) expect_one_key_however_cut(c, Input::Utf8Terminal);
  // Bytes that begin no character, or cannot continue one, are refused one
  // by one; a character cut short by the end of the input too.
  EXPECT_EQ(describe(decode({{"\xa9\xc3"
                              "A\xff\xc0\xc3"}},
                            Input::Utf8Terminal)),
            describe({Key{KeyKind::Refused}, Key{KeyKind::Refused}, character_key('A'),
                      Key{KeyKind::Refused}, Key{KeyKind::Refused}, Key{KeyKind::Refused}}));
  // Without UTF-8 every byte from 128 up is a character as it is.
  EXPECT_EQ(describe(decode({{"\xc3\xa9"}})),
            describe({character_key('\xc3'), character_key('\xa9')}));
  // C0 and C1 begin no character (they would spell ASCII in too many bytes).
  EXPECT_EQ(describe(decode({{"\xc1\x81z\xc0\x80z"}}, Input::Utf8Terminal)),
            describe({Key{KeyKind::Refused}, Key{KeyKind::Refused}, character_key('z'),
                      Key{KeyKind::Refused}, Key{KeyKind::Refused}, character_key('z')}));
  // The last of each length, and a lead byte past the last code point.
  EXPECT_EQ(
      describe(decode({{"\xdf\xbf\xef\xbf\xbf\xf4\x8f\xbf\xbf\xf5\x80"}}, Input::Utf8Terminal)),
      describe({Key{KeyKind::Refused}, Key{KeyKind::Refused}, Key{KeyKind::Refused},
                Key{KeyKind::Refused}, Key{KeyKind::Refused}}));
}

TEST(KeyDecoder, AKeyWhoseRestComesTooLateIsCut) {
  struct LateCase {
    std::vector<Piece> pieces;
    std::vector<Key> keys;
  };
  const milliseconds late_for_esc(50);
  const milliseconds late_for_sequence(1000);
  const LateCase cases[] = {
      // ESC alone is Esc; what follows is typed.
      {{{"\x1b"}, {"[A", late_for_esc}},
       {Key{KeyKind::Clear}, character_key('['), character_key('A')}},
      {{{"ab\x1b"}, {"x", late_for_esc}},
       {character_key('a'), character_key('b'), Key{KeyKind::Clear}, character_key('x')}},
      // ESC [ and its parameters: a key of no effect, the tail typed.
      {{{"\x1b[1"}, {";5A", late_for_sequence}},
       {Key{KeyKind::Function}, character_key(';'), character_key('5'), character_key('A')}},
      {{{"\x1b[4;5"}, {"~", late_for_sequence}}, {Key{KeyKind::Function}, character_key('~')}},
      // ESC O alone was Alt-O.
      {{{"\x1bO"}, {"D", late_for_sequence}}, {Key{KeyKind::Refused}, character_key('D')}},
      // ESC ESC alone was Alt-Esc; a sequence after it comes too late.
      {{{"\x1b\x1b"}, {"x", late_for_esc}}, {Key{KeyKind::Refused}, character_key('x')}},
      {{{"\x1b\x1b"}, {"[D", late_for_esc}},
       {Key{KeyKind::Refused}, character_key('['), character_key('D')}},
      // The Linux console's ESC [ [ A is whole at its letter.
      {{{"\x1b[[A"}, {"z", late_for_sequence}}, {Key{KeyKind::Function}, character_key('z')}},
      // Within the wait, a pause at each byte keeps one key.
      {{{"\x1b"},
        {"[", milliseconds(49)},
        {"1", milliseconds(999)},
        {";", milliseconds(999)},
        {"5", milliseconds(999)},
        {"D", milliseconds(999)}},
       {Key{KeyKind::WordLeft}}},
  };
  for (const LateCase& c : cases) {
    std::string bytes;
    for (const Piece& piece : c.pieces) bytes += printable(piece.bytes) + "| ";
    EXPECT_EQ(describe(decode(c.pieces)), describe(c.keys)) << bytes;
  }
}

TEST(KeyDecoder, BytesOnATerminal) {
  EXPECT_EQ(describe(decode({{"a\x7f\x08\r\n\x03\x01\x10\x12\xe9"}})),
            describe({character_key('a'), Key{KeyKind::Backspace}, Key{KeyKind::Backspace},
                      Key{KeyKind::Enter}, Key{KeyKind::Ignored}, Key{KeyKind::Break},
                      Key{KeyKind::Refused}, Key{KeyKind::Refused}, Key{KeyKind::Insert},
                      character_key('\xe9')}));
}

TEST(KeyDecoder, AnLFTypedBeforeRawModeIsAnEnter) {
  KeyDecoder decoder(Input::Terminal);
  decoder.feed_typed_before_raw_mode("a\nb\n", kStart);
  decoder.feed("\n", kStart);
  std::vector<Key> keys;
  while (auto key = decoder.next(kStart)) keys.push_back(*key);
  EXPECT_EQ(describe(keys), describe({character_key('a'), Key{KeyKind::Enter}, character_key('b'),
                                      Key{KeyKind::Enter}, Key{KeyKind::Ignored}}));
}

TEST(KeyDecoder, RedirectedInputIsOneByteOneKey) {
  struct ByteCase {
    unsigned char byte;
    Key key;
  };
  const ByteCase cases[] = {
      {0, Key{KeyKind::Refused}},   {1, Key{KeyKind::Refused}},   {2, Key{KeyKind::WordLeft}},
      {3, Key{KeyKind::Break}},     {4, Key{KeyKind::Refused}},   {5, Key{KeyKind::DeleteToEnd}},
      {6, Key{KeyKind::WordRight}}, {7, Key{KeyKind::Refused}},   {8, Key{KeyKind::Backspace}},
      {9, Key{KeyKind::Tab}},       {10, Key{KeyKind::Ignored}},  {11, Key{KeyKind::Home}},
      {12, Key{KeyKind::Refused}},  {13, Key{KeyKind::Enter}},    {14, Key{KeyKind::End}},
      {15, Key{KeyKind::Refused}},  {16, Key{KeyKind::Refused}},  {17, Key{KeyKind::Refused}},
      {18, Key{KeyKind::Insert}},   {19, Key{KeyKind::Refused}},  {20, Key{KeyKind::Refused}},
      {21, Key{KeyKind::Clear}},    {22, Key{KeyKind::Refused}},  {23, Key{KeyKind::Refused}},
      {24, Key{KeyKind::Refused}},  {25, Key{KeyKind::Refused}},  {26, Key{KeyKind::Refused}},
      {27, Key{KeyKind::Clear}},    {28, Key{KeyKind::Right}},    {29, Key{KeyKind::Left}},
      {30, Key{KeyKind::Refused}},  {31, Key{KeyKind::Refused}},  {32, character_key(' ')},
      {127, character_key('\x7f')}, {195, character_key('\xc3')}, {255, character_key('\xff')},
  };
  for (const ByteCase& c : cases) {
    KeyDecoder decoder(Input::Redirected);
    decoder.feed(std::string(1, static_cast<char>(c.byte)) + "[A", kStart);
    EXPECT_EQ(decoder.next(kStart), c.key) << int{c.byte};
    EXPECT_EQ(decoder.next(kStart), character_key('[')) << int{c.byte};
    EXPECT_EQ(decoder.deadline(), std::nullopt);
  }
}

TEST(KeyDecoder, TheWaitsAndTheirDeadlines) {
  KeyDecoder decoder(Input::Terminal);
  decoder.feed("\x1b", kStart);
  EXPECT_EQ(decoder.next(kStart), std::nullopt);
  ASSERT_EQ(decoder.deadline(), kStart + KeyDecoder::kEscapeWait);
  EXPECT_EQ(decoder.next(kStart + milliseconds(49)), std::nullopt);
  EXPECT_EQ(decoder.next(kStart + milliseconds(50)), Key{KeyKind::Clear});
  EXPECT_EQ(decoder.deadline(), std::nullopt);
  EXPECT_EQ(decoder.next_at_end(), std::nullopt);
  // Once ESC [ has come, the wait runs a second from the last byte.
  decoder.feed("\x1b", kStart);
  decoder.feed("[", kStart + milliseconds(40));
  EXPECT_EQ(decoder.deadline(), kStart + milliseconds(40) + KeyDecoder::kSequenceWait);
  decoder.feed("1", kStart + milliseconds(900));
  EXPECT_EQ(decoder.next(kStart + milliseconds(1800)), std::nullopt);
  decoder.feed("D", kStart + milliseconds(1850));
  EXPECT_EQ(decoder.deadline(), std::nullopt);
  EXPECT_EQ(decoder.next(kStart + milliseconds(1850)), Key{KeyKind::Left});
  // A long sequence whose final byte has come is one key at once.
  decoder.feed("\x1b[" + std::string(30, '1') + "~", kStart);
  EXPECT_EQ(decoder.next(kStart), Key{KeyKind::Function});
  EXPECT_EQ(decoder.deadline(), std::nullopt);
}

// A sequence of any length is one key, however it is split: only its first
// bytes are kept, all of it is consumed.
TEST(KeyDecoder, ALongSequenceIsOneKeyWhateverItsLength) {
  struct LongCase {
    std::vector<Piece> pieces;
    std::vector<Key> keys;
  };
  const Key function{KeyKind::Function};
  const std::string csi = "\x1b[";
  const LongCase cases[] = {
      // Split after more than the kept bytes, the tail 0.2 s later.
      {{{"ab" + csi + std::string(34, '1')}, {"1;5~cd", milliseconds(200)}},
       {character_key('a'), character_key('b'), function, character_key('c'), character_key('d')}},
      // Parameters and intermediates in many reads, each within the wait.
      {{{csi + std::string(20, '2')},
        {std::string(20, '3'), milliseconds(900)},
        {std::string(20, ';'), milliseconds(900)},
        {"  ", milliseconds(900)},
        {"Dz", milliseconds(900)}},
       {function, character_key('z')}},
      // 100 000 parameter bytes in one piece.
      {{{csi + std::string(100'000, '9') + "Az"}}, {function, character_key('z')}},
      // The longest sequence kept whole, and one byte more.
      {{{csi + std::string(27, '0') + "1;5D"}}, {Key{KeyKind::WordLeft}}},
      {{{csi + std::string(28, '0') + "1;5D"}}, {function}},
      // Alt with a long sequence.
      {{{"\x1b" + csi + std::string(40, '1')}, {"~z", milliseconds(500)}},
       {Key{KeyKind::Refused}, character_key('z')}},
      // A byte that can be no part of it ends it, and is a key of its own.
      {{{csi + std::string(40, '1')}, {"\r", milliseconds(10)}}, {function, Key{KeyKind::Enter}}},
      // Its wait over, the unfinished sequence is settled; what comes later
      // is typed.
      {{{csi + std::string(40, '1')}, {"Dz", milliseconds(1000)}},
       {function, character_key('D'), character_key('z')}},
  };
  for (const LongCase& c : cases) {
    std::string bytes;
    for (const Piece& piece : c.pieces) bytes += printable(piece.bytes.substr(0, 60)) + "| ";
    EXPECT_EQ(describe(decode(c.pieces)), describe(c.keys)) << bytes;
  }
}

// The answer to a cursor position request is taken out wherever it stands
// among the keys, also when it comes in pieces; keys around it stay keys.
// One that comes after nobody waits for it any more is a key of no effect.
TEST(KeyDecoder, ACursorReportNeverBecomesKeys) {
  KeyDecoder decoder(Input::Terminal);
  decoder.feed("ab\x1b[12;3", kStart);
  EXPECT_EQ(decoder.take_cursor_report(), std::nullopt);
  decoder.feed("4Rc\x1b[D", kStart);
  EXPECT_EQ(decoder.take_cursor_report(), (CursorReport{11, 33}));
  EXPECT_EQ(decoder.take_cursor_report(), std::nullopt);
  std::vector<Key> keys;
  while (auto key = decoder.next(kStart)) keys.push_back(*key);
  EXPECT_EQ(describe(keys), describe({character_key('a'), character_key('b'), character_key('c'),
                                      Key{KeyKind::Left}}));
  // Not a report: one number, or three, an empty one, a private marker, no R.
  decoder.feed("\x1b[5R\x1b[1;2H\x1b[;5R\x1b[5;R\x1b[1;2;3R\x1b[?1;2R", kStart);
  EXPECT_EQ(decoder.take_cursor_report(), std::nullopt);
  decoder.clear();
  // Every number of the largest screens, and none past what a field keeps.
  decoder.feed("\x1b[99999;1R\x1b[1;100000R\x1b[1;123456789012345678901234567R", kStart);
  EXPECT_EQ(decoder.take_cursor_report(), (CursorReport{99998, 0}));
  EXPECT_EQ(decoder.take_cursor_report(), (CursorReport{0, 99999}));
  EXPECT_EQ(decoder.take_cursor_report(), (CursorReport{0, 99999}));
  // A report longer than the bytes kept of a sequence is no report, also
  // once its middle is dropped.
  decoder.feed("\x1b[1;" + std::string(27, '0') + "2R", kStart);
  EXPECT_EQ(decoder.take_cursor_report(), (CursorReport{0, 1}));
  decoder.feed("\x1b[1;" + std::string(28, '0') + "2R", kStart);
  EXPECT_EQ(decoder.take_cursor_report(), std::nullopt);
  decoder.clear();
  // The same behind a key, where nothing of it is dropped.
  decoder.feed("a\x1b[1;" + std::string(27, '0') + "2R", kStart);
  EXPECT_EQ(decoder.take_cursor_report(), (CursorReport{0, 1}));
  decoder.feed("a\x1b[1;" + std::string(28, '0') + "2R", kStart);
  EXPECT_EQ(decoder.take_cursor_report(), std::nullopt);
  decoder.clear();
  EXPECT_EQ(describe(decode({{"\x1b[25;80R"}})), describe({Key{KeyKind::Function}}));
}

TEST(KeyDecoder, AByteThatCannotBelongToASequenceEndsIt) {
  EXPECT_EQ(describe(decode({{"\x1b[1\r"}})),
            describe({Key{KeyKind::Function}, Key{KeyKind::Enter}}));
  EXPECT_EQ(describe(decode({{"\x1b[[\r"}})),
            describe({Key{KeyKind::Function}, Key{KeyKind::Enter}}));
  EXPECT_EQ(describe(decode({{"\x1bO\x7f"}})),
            describe({Key{KeyKind::Function}, Key{KeyKind::Backspace}}));
  EXPECT_EQ(describe(decode({{"\x1b\x1b"
                              "x"}})),
            describe({Key{KeyKind::Refused}, character_key('x')}));
}

}  // namespace
}  // namespace kedra::host
