// Key sequences for tests, written as text: characters stand for
// themselves, a name in braces for a key ("ab{Home}x{Ins}y").
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/key.h"

namespace kedra::testing {

// Turns a test's text script into the key values the line editor takes. key_script walks the text
// once and keeps its order: a braced name is looked up in named_key's table, and any other
// character becomes a character key. A name the table lacks throws, so a misspelt script cannot
// pass as some other key.
inline host::Key named_key(std::string_view name) {
  using host::KeyKind;
  struct Named {
    std::string_view name;
    KeyKind kind;
  };
  static constexpr Named kNames[] = {
      {"Ins", KeyKind::Insert},       {"BS", KeyKind::Backspace}, {"Del", KeyKind::Delete},
      {"Left", KeyKind::Left},        {"Right", KeyKind::Right},  {"CLeft", KeyKind::WordLeft},
      {"CRight", KeyKind::WordRight}, {"Home", KeyKind::Home},    {"End", KeyKind::End},
      {"CEnd", KeyKind::DeleteToEnd}, {"Esc", KeyKind::Clear},    {"Tab", KeyKind::Tab},
      {"Enter", KeyKind::Enter},      {"CJ", KeyKind::Ignored},   {"Break", KeyKind::Break},
      {"F1", KeyKind::Function},      {"Up", KeyKind::Refused},
  };
  for (const Named& named : kNames) {
    if (named.name == name) return host::Key{named.kind};
  }
  throw std::invalid_argument("unknown key name " + std::string(name));
}

inline std::vector<host::Key> key_script(std::string_view script) {
  std::vector<host::Key> keys;
  for (std::size_t at = 0; at < script.size(); ++at) {
    if (script[at] == '{') {
      const std::size_t close = script.find('}', at);
      keys.push_back(named_key(script.substr(at + 1, close - at - 1)));
      // Stops on the closing brace, and the loop's own step then passes it: in "{BS}x" the brace
      // is at 3, the name is the 2 characters from 1, and the next turn reads the x at 4.
      at = close;
    } else {
      keys.push_back(host::character_key(script[at]));
    }
  }
  return keys;
}

}  // namespace kedra::testing
