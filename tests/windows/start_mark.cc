// Marks that a test program began: before main, the file that
// KEDRA_WINE_START_MARK names gets a byte. scripts/wine-run.sh starts a
// program again only when it ended without the mark, which means that Wine
// itself failed to start it; a program that began and failed is never run
// twice.
#include <windows.h>

namespace {

const bool kStartMarked = [] {
  char path[MAX_PATH];
  const DWORD length = GetEnvironmentVariableA("KEDRA_WINE_START_MARK", path, sizeof path);
  if (length == 0 || length >= sizeof path) return false;
  HANDLE mark = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (mark == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool marked = WriteFile(mark, "1", 1, &written, nullptr) && written == 1;
  CloseHandle(mark);
  return marked;
}();

}  // namespace
