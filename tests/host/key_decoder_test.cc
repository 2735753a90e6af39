#include "host/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kedra::host {
namespace {

using Clock = KeyDecoder::Clock;
using std::chrono::milliseconds;

const Clock::time_point kStart{};

std::string describe(const std::vector<Key>& keys) {
  std::string text;
  for (const Key& key : keys) {
    text += std::to_string(static_cast<int>(key.kind));
    if (key.kind == KeyKind::Character) text += "'" + std::string(1, key.character) + "'";
    text += ' ';
  }
  return text;
}

// Feeds `bytes` in pieces cut at `cuts` (offsets), all within the escape
// wait, and collects every key, settling the rest at the end.
std::vector<Key> decode(std::string_view bytes, const std::vector<std::size_t>& cuts = {}) {
  KeyDecoder decoder(true);
  std::vector<Key> keys;
  std::size_t from = 0;
  Clock::time_point now = kStart;
  std::vector<std::size_t> ends = cuts;
  ends.push_back(bytes.size());
  for (std::size_t end : ends) {
    decoder.feed(bytes.substr(from, end - from), now);
    while (auto key = decoder.next(now)) keys.push_back(*key);
    now += milliseconds(10);
    from = end;
  }
  while (auto key = decoder.next_at_end()) keys.push_back(*key);
  return keys;
}

struct SequenceCase {
  const char* bytes;
  KeyKind kind;
};

TEST(KeyDecoder, EverySequenceInEachFormAlsoSplitAtEveryByte) {
  const SequenceCase cases[] = {
      {"\x1b[A", KeyKind::Refused},
      {"\x1bOA", KeyKind::Refused},
      {"\x1b[B", KeyKind::Refused},
      {"\x1bOB", KeyKind::Refused},
      {"\x1b[C", KeyKind::Right},
      {"\x1bOC", KeyKind::Right},
      {"\x1b[D", KeyKind::Left},
      {"\x1bOD", KeyKind::Left},
      {"\x1b[H", KeyKind::Home},
      {"\x1bOH", KeyKind::Home},
      {"\x1b[1~", KeyKind::Home},
      {"\x1b[7~", KeyKind::Home},
      {"\x1b[F", KeyKind::End},
      {"\x1bOF", KeyKind::End},
      {"\x1b[4~", KeyKind::End},
      {"\x1b[8~", KeyKind::End},
      {"\x1b[2~", KeyKind::Insert},
      {"\x1b[3~", KeyKind::Delete},
      {"\x1b[1;5D", KeyKind::WordLeft},
      {"\x1b[5D", KeyKind::WordLeft},
      {"\x1bO5D", KeyKind::WordLeft},
      {"\x1b[1;5C", KeyKind::WordRight},
      {"\x1b[5C", KeyKind::WordRight},
      {"\x1b[1;5F", KeyKind::DeleteToEnd},
      {"\x1b[4;5~", KeyKind::DeleteToEnd},
      {"\x1b[8^", KeyKind::DeleteToEnd},
      // function keys and sequences that name no key
      {"\x1bOP", KeyKind::Function},
      {"\x1b[11~", KeyKind::Function},
      {"\x1b[24~", KeyKind::Function},
      {"\x1b[[A", KeyKind::Function},
      {"\x1b[1;2D", KeyKind::Function},
      {"\x1b[1;5A", KeyKind::Function},
      {"\x1b[200~", KeyKind::Function},
      // Alt with a letter
      {"\x1bx", KeyKind::Refused},
      {"\x1bQ", KeyKind::Refused},
  };
  for (const SequenceCase& c : cases) {
    const std::string bytes = std::string(c.bytes) + "z";
    const std::vector<Key> expected{Key{c.kind}, character_key('z')};
    EXPECT_EQ(describe(decode(bytes)), describe(expected)) << c.bytes + 1;
    for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
      EXPECT_EQ(describe(decode(bytes, {cut})), describe(expected))
          << c.bytes + 1 << " cut " << cut;
    }
  }
}

TEST(KeyDecoder, BytesOnATerminal) {
  EXPECT_EQ(describe(decode("a\x7f\x08\r\n\x03\x01\x10\x12\xe9")),
            describe({character_key('a'), Key{KeyKind::Backspace}, Key{KeyKind::Backspace},
                      Key{KeyKind::Enter}, Key{KeyKind::Ignored}, Key{KeyKind::Break},
                      Key{KeyKind::Refused}, Key{KeyKind::Refused}, Key{KeyKind::Insert},
                      character_key('\xe9')}));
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
      {127, character_key('\x7f')}, {255, character_key('\xff')},
  };
  for (const ByteCase& c : cases) {
    KeyDecoder decoder(false);
    decoder.feed(std::string(1, static_cast<char>(c.byte)) + "[A", kStart);
    EXPECT_EQ(decoder.next(kStart), c.key) << int{c.byte};
    EXPECT_EQ(decoder.next(kStart), character_key('[')) << int{c.byte};
    EXPECT_EQ(decoder.deadline(), std::nullopt);
  }
}

TEST(KeyDecoder, ALoneEscIsEscOnceTheWaitIsOver) {
  KeyDecoder decoder(true);
  decoder.feed("\x1b", kStart);
  EXPECT_EQ(decoder.next(kStart), std::nullopt);
  ASSERT_EQ(decoder.deadline(), kStart + KeyDecoder::kEscapeWait);
  EXPECT_EQ(decoder.next(kStart + milliseconds(49)), std::nullopt);
  EXPECT_EQ(decoder.next(kStart + milliseconds(50)), Key{KeyKind::Clear});
  EXPECT_EQ(decoder.deadline(), std::nullopt);
  EXPECT_TRUE(decoder.empty());
}

TEST(KeyDecoder, ABytePastTheWaitStillEndsTheEscBeforeIt) {
  // Esc, then Ctrl-U typed within the wait: two keys, the second kept.
  KeyDecoder decoder(true);
  decoder.feed("\x1b", kStart);
  decoder.feed("\x15", kStart + milliseconds(20));
  EXPECT_EQ(decoder.next(kStart + milliseconds(20)), Key{KeyKind::Clear});
  EXPECT_EQ(decoder.next(kStart + milliseconds(20)), Key{KeyKind::Clear});
  // ESC ESC: the first is Esc at once, the second waits.
  decoder.feed("\x1b\x1b", kStart);
  EXPECT_EQ(decoder.next(kStart), Key{KeyKind::Clear});
  EXPECT_EQ(decoder.next(kStart), std::nullopt);
  EXPECT_EQ(decoder.next(kStart + milliseconds(50)), Key{KeyKind::Clear});
  // An unfinished ESC [ waits too, then has no effect; ESC O is Alt-O.
  decoder.feed("\x1b[1", kStart);
  EXPECT_EQ(decoder.next(kStart + milliseconds(10)), std::nullopt);
  EXPECT_EQ(decoder.next(kStart + milliseconds(50)), Key{KeyKind::Function});
  decoder.feed("\x1bO", kStart);
  EXPECT_EQ(decoder.next(kStart + milliseconds(50)), Key{KeyKind::Refused});
  EXPECT_TRUE(decoder.empty());
}

TEST(KeyDecoder, TheWaitRunsFromTheLastByte) {
  KeyDecoder decoder(true);
  decoder.feed("\x1b", kStart);
  decoder.feed("[", kStart + milliseconds(40));
  EXPECT_EQ(decoder.next(kStart + milliseconds(60)), std::nullopt);
  decoder.feed("D", kStart + milliseconds(80));
  EXPECT_EQ(decoder.next(kStart + milliseconds(200)), Key{KeyKind::Left});
}

TEST(KeyDecoder, AControlByteInsideASequenceIsAKeyOfItsOwn) {
  EXPECT_EQ(describe(decode("\x1b[1\r")), describe({Key{KeyKind::Function}, Key{KeyKind::Enter}}));
  EXPECT_EQ(describe(decode("\x1b\r")), describe({Key{KeyKind::Clear}, Key{KeyKind::Enter}}));
  EXPECT_EQ(describe(decode("\x1b"
                            "1")),
            describe({Key{KeyKind::Clear}, character_key('1')}));
}

}  // namespace
}  // namespace kedra::host
