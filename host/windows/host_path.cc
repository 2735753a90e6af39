#include "host/windows/host_path.h"

#include <windows.h>

#include "host/dos_path.h"
#include "host/file_report.h"

namespace kedra::host {
namespace {

// The current drive: the letter of the process's current directory; 0 when
// that is no drive's (a network share named \\server\share).
char current_drive() {
  char buffer[MAX_PATH];
  const DWORD length = GetCurrentDirectoryA(sizeof buffer, buffer);
  if (length < 2 || length >= sizeof buffer || buffer[1] != ':') return 0;
  std::string_view rest;
  return drive_of(std::string_view(buffer, length), &rest);
}

bool drive_exists(char drive) {
  return (GetLogicalDrives() >> (drive - 'A')) & 1u;
}

// The drive's current directory, "D:\" or "D:\DIR\SUB": Windows keeps one
// for every drive and fills it into a name of the form "D:.".
std::string current_directory_of(char drive) {
  const char relative[] = {drive, ':', '.', '\0'};
  std::string buffer(MAX_PATH, '\0');
  for (;;) {
    const DWORD length =
        GetFullPathNameA(relative, static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length == 0) return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.resize(length);
  }
}

}  // namespace

ErrorClass windows_path(std::string_view name, std::string* host_path) {
  if (name.empty()) return ErrorClass::BadFileNameOrNumber;
  std::string_view rest;
  char drive = drive_of(name, &rest);
  if (drive == 0) drive = current_drive();
  if (drive == 0) {
    note_reason("the current directory is on no drive");
    return ErrorClass::PathNotFound;
  }
  if (!drive_exists(drive)) {
    note_reason(std::string("there is no drive ") + drive + ":");
    return ErrorClass::DeviceUnavailable;
  }

  const std::string root{drive, ':', '\\'};
  std::string current;
  HostDirectory start{root, {}, '\\', true};
  if (!starts_at_root(rest)) {
    current = current_directory_of(drive);
    // The letter comes as it was given when the directory was set: "c:\work"
    // is drive C's.
    std::string_view below;
    if (drive_of(current, &below) == drive && starts_at_root(below)) {
      start.directory = below.substr(1);
    } else {
      start.known = false;
    }
  }
  DosPath path;
  if (ErrorClass fault = make_dos_path_on(drive, rest, start, &path); fault != ErrorClass::None) {
    return fault;
  }
  std::string full = std::move(path.host_start);
  for (const std::string& part : path.parts) {
    if (full.back() != '\\') full.push_back('\\');
    full += part;
  }
  *host_path = std::move(full);
  return ErrorClass::None;
}

}  // namespace kedra::host
