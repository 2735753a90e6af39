// An existing file that a names file is to replace, as the program finds it
// before anything is made for it: where it really is, whether another
// program holds it, which file it is.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "errors/error_class.h"

namespace kedra::host {

// The folder part of `path` with its backslash, so that a name appended to
// it names a file in that folder ("C:\" stays a root; "" for a bare name).
std::wstring folder_prefix_of(const std::wstring& path);

// A path of the file calls' own code page as the wide calls take it.
std::wstring wide_path(const std::string& path);
// A wide path for standard error, in the file calls' code page.
std::string narrow_path(const std::wstring& path);

// A name that Windows takes for a device in any folder and with any
// extension: CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, CONIN$, CONOUT$.
bool is_device_name(std::string_view path);

// Which file a handle is open on, the same through every name and link.
struct FileIdentity {
  DWORD volume = 0;
  DWORD index_high = 0;
  DWORD index_low = 0;
  bool known = false;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
FileIdentity identity_of(HANDLE handle);
// The identity of the file at `path`, not known when it cannot be opened.
FileIdentity identity_of(const std::wstring& path);

// Tries, without waiting, to lock the whole file of `handle` exclusively,
// which any lock that another handle holds on any part of it refuses
// (class 70). The lock lasts until the handle is closed.
ErrorClass lock_whole_file(HANDLE handle);

// The path of the file `handle` is open on, after every link and junction
// on the way, whatever its length (in the "\\?\" form that the wide calls
// take beyond MAX_PATH); ERROR_SUCCESS, or the host's error when it cannot
// say, and then `*path` is empty.
DWORD final_path_of(HANDLE handle, std::wstring* path);

}  // namespace kedra::host
