#include "host/windows/write_all.h"

namespace kedra::host {

DWORD write_all(HANDLE handle, std::string_view bytes) {
  // WriteFile counts in a DWORD; larger buffers go in pieces of 1 GiB.
  constexpr std::size_t kLargestPiece = 0x40000000;
  while (!bytes.empty()) {
    const auto piece =
        static_cast<DWORD>(bytes.size() > kLargestPiece ? kLargestPiece : bytes.size());
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), piece, &written, nullptr)) return GetLastError();
    if (written == 0) return ERROR_HANDLE_DISK_FULL;
    bytes.remove_prefix(written);
  }
  return ERROR_SUCCESS;
}

}  // namespace kedra::host
