// The grammar of the keyboard's bytes: what the bytes at the front of the
// input read as (a byte, a UTF-8 character, an escape sequence with its
// numbers, a cursor report) and whether they are whole yet. KeyDecoder keeps
// the pending bytes and their time, and asks this what they read as.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>

#include "host/key.h"
#include "host/key_decoder.h"

namespace kedra::host {

// How the bytes at the front of the pending input read: a whole key of
// `length` bytes, or the start of one that is awaited for up to `wait` after
// the last byte and then taken as `key` of `length` bytes.
struct Match {
  bool whole;
  Key key;
  std::size_t length;
  std::chrono::milliseconds wait{0};
};

// The key at the front of `bytes` (not empty) as `input` sends it.
Match match_front(std::string_view bytes, KeyDecoder::Input input);

// The rest of a sequence too long to keep whole, whose dropped middle makes
// it a key of no effect (Alt with it, when ESC ESC began it): the kept
// parameter and intermediate bytes, then the byte that ends it.
Match match_overlong(std::string_view bytes);

// Where the parameter and intermediate bytes of a sequence end, in whatever
// order they come, scanned from `at`.
std::size_t end_of_sequence_body(std::string_view bytes, std::size_t at);

// A cursor report (ESC [ row ; column R, 1-based) at the front of `bytes`,
// at most `longest` bytes long: the report, 0-based, and its length.
struct FoundReport {
  CursorReport report;
  std::size_t length;
};
std::optional<FoundReport> cursor_report_at(std::string_view bytes, std::size_t longest);

}  // namespace kedra::host
