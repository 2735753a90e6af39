#include "host/windows/console_writer.h"

#include <algorithm>

namespace kedra::host {
namespace {

bool is_control(char c) {
  return static_cast<unsigned char>(c) < 32;
}

}  // namespace

std::size_t ConsoleWriter::columns() const {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(console_, &info) || info.dwSize.X <= 0) return 80;
  return static_cast<std::size_t>(info.dwSize.X);
}

void ConsoleWriter::put(std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    const bool done =
        WriteConsoleA(console_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    if (!done || written == 0) {
      // The console writes never fail the run; the first refusal is kept
      // for standard error (a write that took nothing as a full medium).
      const DWORD error = done ? static_cast<DWORD>(ERROR_HANDLE_DISK_FULL) : GetLastError();
      if (first_refusal_ == ERROR_SUCCESS) first_refusal_ = error;
      return;
    }
    bytes.remove_prefix(written);
  }
}

// Characters up to the end of the row at a time; a wrap left pending by the
// last column happens before the next character.
void ConsoleWriter::write_characters(std::string_view text) {
  while (!text.empty()) {
    if (wrap_pending_) {
      put("\r\n");
      wrap_pending_ = false;
    }
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(console_, &info)) {
      put(text);
      return;
    }
    const auto room =
        static_cast<std::size_t>(std::max(info.dwSize.X - info.dwCursorPosition.X, 1));
    const std::size_t length = std::min(room, text.size());
    put(text.substr(0, length));
    text.remove_prefix(length);
    if (length == room) wrap_pending_ = true;
  }
}

void ConsoleWriter::control(char final_byte, int amount) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(console_, &info)) return;
  COORD cursor = info.dwCursorPosition;
  auto clamp = [](int value, int last) { return static_cast<SHORT>(std::clamp(value, 0, last)); };
  const int last_column = info.dwSize.X - 1;
  const int last_row = info.dwSize.Y - 1;
  switch (final_byte) {
    case 'A':
      cursor.Y = clamp(cursor.Y - amount, last_row);
      break;
    case 'B':
      cursor.Y = clamp(cursor.Y + amount, last_row);
      break;
    case 'C':
      cursor.X = clamp(cursor.X + amount, last_column);
      break;
    case 'D':
      cursor.X = clamp(cursor.X - amount, last_column);
      break;
    case 'J': {
      // To the end of the window's last row.
      const int rows_below = std::max(info.srWindow.Bottom - cursor.Y, 0);
      const DWORD cells = static_cast<DWORD>(info.dwSize.X - cursor.X + rows_below * info.dwSize.X);
      DWORD done = 0;
      FillConsoleOutputCharacterA(console_, ' ', cells, cursor, &done);
      FillConsoleOutputAttribute(console_, info.wAttributes, cells, cursor, &done);
      return;
    }
    default:
      return;
  }
  SetConsoleCursorPosition(console_, cursor);
}

void ConsoleWriter::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const auto control_at = std::find_if(bytes.begin(), bytes.end(), is_control);
    const std::size_t plain = static_cast<std::size_t>(control_at - bytes.begin());
    write_characters(bytes.substr(0, plain));
    bytes.remove_prefix(plain);
    if (bytes.empty()) return;
    const char c = bytes.front();
    bytes.remove_prefix(1);
    if (c != '\x1b') {
      // CR and LF end a pending wrap as they would on a terminal; the bell
      // leaves the cursor where it is.
      if (c == '\r' || c == '\n') wrap_pending_ = false;
      put(std::string_view(&c, 1));
      continue;
    }
    if (bytes.empty() || bytes.front() != '[') continue;
    std::size_t at = 1;
    int amount = 0;
    while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9') {
      amount = std::min(amount * 10 + (bytes[at] - '0'), 10000);
      ++at;
    }
    if (at == bytes.size()) return;
    if (at == 1 && bytes[at] != 'J') amount = 1;
    wrap_pending_ = false;
    control(bytes[at], amount);
    bytes.remove_prefix(at + 1);
  }
}

}  // namespace kedra::host
