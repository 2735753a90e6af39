// Writing a whole buffer to a Windows handle, which may take less of it at
// a time than it is given.
#pragma once

#include <windows.h>

#include <string_view>

namespace kedra::host {

// Writes `bytes` to `handle` to their end. ERROR_SUCCESS when every byte
// went out; otherwise the error of the write that was refused, or
// ERROR_HANDLE_DISK_FULL for a write that took nothing.
DWORD write_all(HANDLE handle, std::string_view bytes);

}  // namespace kedra::host
