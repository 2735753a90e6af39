// The keys of the Windows console: each key event of ReadConsoleInputA
// names its key by a virtual-key code, the Ctrl, Alt and Shift state and the
// character it types, so no byte sequence needs decoding.
#pragma once

#include <windows.h>

#include <optional>

#include "host/key.h"

namespace kedra::host {

// The entry key of one console key event; nothing for an event that is no
// key of the entry: a key released, a Shift, Ctrl or Alt key alone.
//
// The editing keys come by their virtual keys: Left, Right and End with
// Ctrl are the Ctrl keys of the table, Up and Down are refused with any
// modifier, and any other editing key with Ctrl or Alt has no effect. Shift
// alone leaves a key as it is. Esc is known by its virtual key, with or
// without its character (1Bh), and with Alt alone it is refused. A key that types a character gives
// that byte, as the byte would in redirected input (Ctrl-C is 3, Backspace 8); with Alt alone held
// it is refused, but AltGr (Ctrl and Alt) types its character. A character entered on the numeric
// pad with Alt arrives as the Alt key is released. A key that types nothing is a function key.
std::optional<Key> key_of_event(const KEY_EVENT_RECORD& event);

}  // namespace kedra::host
