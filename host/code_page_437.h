// The DOS screen's character set for bytes 128 to 255, for a terminal whose
// characters are UTF-8: what each byte looks like there, and which byte a
// typed character stands for.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kedra::host {

// Appends `bytes` to `out`, each byte from 128 up as the UTF-8 form of its
// glyph, every other byte as it is.
void append_as_utf8(std::string_view bytes, std::string& out);

// The byte from 128 up whose glyph is `code_point`; nothing if none has it.
std::optional<unsigned char> byte_for_glyph(char32_t code_point);

}  // namespace kedra::host
