// The console's bytes on a Windows console, through the console API: the
// characters, CR, LF and the bell by WriteConsoleA in the console's own code
// page, the cursor movements (ESC [ n A, B, C, D) and the erasing of what
// stands below the cursor (ESC [ J) by the console's cursor and cells.
//
// The screen model counts on the wrap of the terminals it was made for: a
// character in the last column leaves the cursor there, and the line goes
// on in the next row only when the next character comes. A Windows console
// moves its cursor on at once, which would make a line end after a full row
// an empty row. So the console's own wrap is turned off (the caller sets the
// mode) and the writer wraps itself, when a character follows.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string_view>

namespace kedra::host {

class ConsoleWriter {
 public:
  ConsoleWriter() = default;
  explicit ConsoleWriter(HANDLE console) : console_(console) {}

  void write(std::string_view bytes);
  // The width of the console's rows; 80 when it tells none.
  std::size_t columns() const;
  // The error of the first write that the console refused, ERROR_SUCCESS
  // while none was: a refused write stops nothing, and what follows is
  // still tried.
  DWORD first_refusal() const { return first_refusal_; }

 private:
  void write_characters(std::string_view text);
  void put(std::string_view bytes);
  void control(char final_byte, int amount);

  HANDLE console_ = INVALID_HANDLE_VALUE;
  bool wrap_pending_ = false;
  DWORD first_refusal_ = ERROR_SUCCESS;
};

}  // namespace kedra::host
