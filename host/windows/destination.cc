#include "host/windows/destination.h"

#include <array>
#include <vector>

#include "host/file_report.h"

namespace kedra::host {
namespace {

// The longest path that the wide calls take, with room for its end.
constexpr std::size_t kLongestPath = 32768;

// The code page that the "A" file calls read their names in.
UINT file_code_page() {
  return AreFileApisANSI() ? CP_ACP : CP_OEMCP;
}

// Some part of `path` ("\\?\C:\..."), or the file itself, is a link, a
// junction or a mount point, or cannot be looked at.
bool has_link_on_the_way(const std::wstring& path) {
  for (std::size_t at = path.find(L'\\', 7);; at = path.find(L'\\', at + 1)) {
    const DWORD attributes = GetFileAttributesW(path.substr(0, at).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return true;
    if (at == std::wstring::npos) return false;
  }
}

// Where the host cannot give the final path whole, the file's path on its
// volume ("\DIR\FILE") is put after each drive in turn: a candidate counts
// when it opens the very same file and no part of it is a link, so that it
// names the file itself, never a way to it.
DWORD path_on_its_drive(HANDLE handle, std::wstring* path) {
  std::vector<char> buffer(sizeof(FILE_NAME_INFO) + kLongestPath * sizeof(WCHAR));
  if (!GetFileInformationByHandleEx(handle, FileNameInfo, buffer.data(),
                                    static_cast<DWORD>(buffer.size()))) {
    return GetLastError();
  }
  const auto* info = reinterpret_cast<const FILE_NAME_INFO*>(buffer.data());
  const std::wstring on_volume(info->FileName, info->FileNameLength / sizeof(WCHAR));
  const FileIdentity wanted = identity_of(handle);
  if (!wanted.known || !on_volume.starts_with(L'\\')) return ERROR_PATH_NOT_FOUND;
  // A drive without its medium fails quietly, without asking for it.
  DWORD previous_mode = 0;
  SetThreadErrorMode(SEM_FAILCRITICALERRORS, &previous_mode);
  const DWORD drives = GetLogicalDrives();
  DWORD outcome = ERROR_PATH_NOT_FOUND;
  for (wchar_t drive = L'A'; drive <= L'Z' && outcome != ERROR_SUCCESS; ++drive) {
    if (((drives >> (drive - L'A')) & 1u) == 0) continue;
    std::wstring candidate = std::wstring(L"\\\\?\\") + drive + L':' + on_volume;
    if (identity_of(candidate) == wanted && !has_link_on_the_way(candidate)) {
      *path = std::move(candidate);
      outcome = ERROR_SUCCESS;
    }
  }
  SetThreadErrorMode(previous_mode, nullptr);
  return outcome;
}

}  // namespace

std::wstring folder_prefix_of(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L'\\');
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring wide_path(const std::string& path) {
  if (path.empty()) return {};
  const int length = MultiByteToWideChar(file_code_page(), 0, path.data(),
                                         static_cast<int>(path.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(file_code_page(), 0, path.data(), static_cast<int>(path.size()), wide.data(),
                      length);
  return wide;
}

std::string narrow_path(const std::wstring& path) {
  if (path.empty()) return {};
  const int length =
      WideCharToMultiByte(file_code_page(), 0, path.data(), static_cast<int>(path.size()), nullptr,
                          0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(file_code_page(), 0, path.data(), static_cast<int>(path.size()),
                      narrow.data(), length, nullptr, nullptr);
  return narrow;
}

bool is_device_name(std::string_view path) {
  const std::size_t cut = path.find_last_of("\\/:");
  std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
  name = name.substr(0, name.find('.'));
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  static constexpr std::array<std::string_view, 6> kNames = {"CON", "PRN",    "AUX",
                                                             "NUL", "CONIN$", "CONOUT$"};
  for (std::string_view device : kNames) {
    if (upper == device) return true;
  }
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
         upper[3] >= '1' && upper[3] <= '9';
}

FileIdentity identity_of(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return {};
  return {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow, true};
}

FileIdentity identity_of(const std::wstring& path) {
  HANDLE handle =
      CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  const FileIdentity identity = identity_of(handle);
  CloseHandle(handle);
  return identity;
}

ErrorClass lock_whole_file(HANDLE handle) {
  OVERLAPPED from_start{};
  if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                 &from_start)) {
    return ErrorClass::None;
  }
  note_reason("another program holds a lock on it");
  return ErrorClass::PermissionDenied;
}

DWORD final_path_of(HANDLE handle, std::wstring* path) {
  path->clear();
  // The host says how long a buffer the path needs, its end included.
  std::wstring buffer(MAX_PATH, L'\0');
  DWORD error = ERROR_SUCCESS;
  for (;;) {
    const DWORD length =
        GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length != 0 && length < buffer.size()) {
      buffer.resize(length);
      *path = std::move(buffer);
      return ERROR_SUCCESS;
    }
    if (length == 0) {
      error = GetLastError();
      if (error != ERROR_NOT_ENOUGH_MEMORY && error != ERROR_INSUFFICIENT_BUFFER &&
          error != ERROR_MORE_DATA) {
        break;
      }
    }
    if (buffer.size() > kLongestPath) {
      error = ERROR_FILENAME_EXCED_RANGE;
      break;
    }
    buffer.resize(length > buffer.size() ? length : 2 * buffer.size());
  }
  if (path_on_its_drive(handle, path) == ERROR_SUCCESS) return ERROR_SUCCESS;
  return error;
}

}  // namespace kedra::host
