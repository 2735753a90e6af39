#include "host/windows/output_file.h"

#include <windows.h>

#include <utility>

#include "host/file_report.h"
#include "host/windows/destination.h"
#include "host/windows/handle_output_file.h"
#include "host/windows/host_error.h"
#include "host/windows/replacing_output_file.h"

namespace kedra::host {
namespace {

// A device name is written directly and never gets a temporary file. One
// that is missing or not ready (no printer on the port, no console for CON)
// is a device timeout. A host that takes the name for a file after all
// leaves `*device` empty.
ErrorClass open_device(const std::string& path, std::unique_ptr<OutputFile>* device) {
  HANDLE handle =
      CreateFileA(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    switch (error) {
      case ERROR_ACCESS_DENIED:
      case ERROR_SHARING_VIOLATION:
      case ERROR_LOCK_VIOLATION:
        return error_class_of(error, FileUse::OpeningForWriting);
      default:
        note_reason("the device is missing or not ready: " + host_error_words(error));
        return ErrorClass::DeviceTimeout;
    }
  }
  if (GetFileType(handle) == FILE_TYPE_DISK) {
    CloseHandle(handle);
    return ErrorClass::None;
  }
  return adopt_handle<DeviceOutputFile>(handle, device);
}

// Opens an existing destination for writing and closes it again, so that a
// destination that cannot be written, or that another program holds or
// locks, fails before anything is made, as it would for an open in place;
// a device stays open and is written directly.
ErrorClass look_at_existing(const std::string& path, std::unique_ptr<OutputFile>* device,
                            ExistingDestination* existing) {
  *existing = ExistingDestination{};
  existing->path = wide_path(path);
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) {
      note_reason(attributes & FILE_ATTRIBUTE_DIRECTORY ? "it is a directory"
                                                        : "the file has the read-only attribute");
      return ErrorClass::PathFileAccessError;
    }
  }
  OwnedHandle handle(CreateFileA(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  if (handle.get() == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return ErrorClass::None;
    return error_class_of(error, FileUse::OpeningForWriting);
  }
  if (GetFileType(handle.get()) != FILE_TYPE_DISK) {
    return adopt_handle<DeviceOutputFile>(handle.release(), device);
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle.get(), &info)) {
    return error_class_of(GetLastError(), FileUse::OpeningForWriting);
  }
  // The file a link or junction leads to is checked as the file itself.
  if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
    note_reason("the file has the read-only attribute");
    return ErrorClass::PathFileAccessError;
  }
  if (ErrorClass fault = lock_whole_file(handle.get()); fault != ErrorClass::None) return fault;
  existing->exists = true;
  existing->attributes = info.dwFileAttributes;
  existing->links = info.nNumberOfLinks;
  existing->identity = identity_of(handle.get());
  // The file itself is replaced, and a link to it stays a link; its name is
  // kept as stored ("list.txt" stays in small letters when LIST.TXT
  // replaces it). A path that cannot be had fails with nothing changed:
  // the link's own name would put a plain file in the link's place.
  const DWORD error = final_path_of(handle.get(), &existing->path);
  if (error == ERROR_SUCCESS) return ErrorClass::None;
  const ErrorClass failure = error == ERROR_FILENAME_EXCED_RANGE || error == ERROR_MORE_DATA
                                 ? ErrorClass::BadFileName
                                 : error_class_of(error, FileUse::OpeningForWriting);
  note_reason("the path of the file it leads to could not be found");
  return failure;
}

}  // namespace

ErrorClass open_output_file(const std::string& path, std::unique_ptr<OutputFile>* file) {
  file->reset();
  if (is_device_name(path)) {
    if (ErrorClass fault = open_device(path, file); fault != ErrorClass::None) return fault;
    if (*file) return ErrorClass::None;
  }
  ExistingDestination existing;
  if (ErrorClass fault = look_at_existing(path, file, &existing); fault != ErrorClass::None) {
    return fault;
  }
  if (*file) return ErrorClass::None;  // a device

  return open_disk_output_file(std::move(existing), file);
}

}  // namespace kedra::host
