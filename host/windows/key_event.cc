#include "host/windows/key_event.h"

#include <array>

#include "host/key_decoder.h"

namespace kedra::host {
namespace {

constexpr DWORD kCtrl = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;
constexpr DWORD kAlt = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;

// The keys that type no character and name a key of the table.
struct EditingKey {
  WORD virtual_key;
  KeyKind plain;      // alone or with Shift
  KeyKind with_ctrl;  // with Ctrl
  KeyKind with_alt;   // with Alt
};
constexpr std::array<EditingKey, 9> kEditingKeys{{
    {VK_LEFT, KeyKind::Left, KeyKind::WordLeft, KeyKind::Function},
    {VK_RIGHT, KeyKind::Right, KeyKind::WordRight, KeyKind::Function},
    {VK_END, KeyKind::End, KeyKind::DeleteToEnd, KeyKind::Function},
    {VK_HOME, KeyKind::Home, KeyKind::Function, KeyKind::Function},
    {VK_INSERT, KeyKind::Insert, KeyKind::Function, KeyKind::Function},
    {VK_DELETE, KeyKind::Delete, KeyKind::Function, KeyKind::Function},
    {VK_UP, KeyKind::Refused, KeyKind::Refused, KeyKind::Refused},
    {VK_DOWN, KeyKind::Refused, KeyKind::Refused, KeyKind::Refused},
    // Ctrl-Break, where the console passes it on as a key.
    {VK_CANCEL, KeyKind::Break, KeyKind::Break, KeyKind::Break},
}};

bool is_modifier(WORD virtual_key) {
  switch (virtual_key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_LMENU:
    case VK_RMENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::optional<Key> key_of_event(const KEY_EVENT_RECORD& event) {
  const auto byte = static_cast<unsigned char>(event.uChar.AsciiChar);
  if (!event.bKeyDown) {
    // Alt and digits on the numeric pad: the character comes with the
    // release of Alt.
    if (event.wVirtualKeyCode == VK_MENU && byte != 0) return key_for_byte(byte, false);
    return std::nullopt;
  }
  const DWORD state = event.dwControlKeyState;
  for (const EditingKey& key : kEditingKeys) {
    if (key.virtual_key != event.wVirtualKeyCode) continue;
    if (state & kCtrl) return Key{key.with_ctrl};
    if (state & kAlt) return Key{key.with_alt};
    return Key{key.plain};
  }
  if (is_modifier(event.wVirtualKeyCode)) return std::nullopt;
  const bool alt_gr = (state & kAlt) && (state & kCtrl);
  // Esc by its key, whatever character the event carries: Wine's console
  // gives it none.
  if (event.wVirtualKeyCode == VK_ESCAPE) {
    if ((state & kAlt) && !alt_gr) return Key{KeyKind::Refused};
    return key_for_byte(0x1b, false);
  }
  if (byte == 0) return Key{KeyKind::Function};
  if ((state & kAlt) && !alt_gr) return Key{KeyKind::Refused};
  return key_for_byte(byte, false);
}

}  // namespace kedra::host
