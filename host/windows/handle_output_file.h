// A names file on an open handle, as the bytes come: the base of the file
// objects that write through a handle, and a device's own.
#pragma once

#include <windows.h>

#include <string_view>

#include "host/file_system.h"
#include "host/open_files.h"

namespace kedra::host {

// Every program may read, write and remove a file that is opened so.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Writes all of `bytes` to `handle`; the class of the host's refusal.
ErrorClass write_bytes(HANDLE handle, std::string_view bytes);

// A names file written to an open handle as the bytes come, and known as an
// open file until the handle is closed.
class HandleOutputFile : public OutputFile, public OpenFile {
 public:
  explicit HandleOutputFile(HANDLE handle) : handle_(handle) { note_open(this); }
  HandleOutputFile(const HandleOutputFile&) = delete;
  HandleOutputFile& operator=(const HandleOutputFile&) = delete;

  ErrorClass write(std::string_view bytes) override {
    if (handle_ == INVALID_HANDLE_VALUE) return ErrorClass::BadFileNameOrNumber;
    return write_bytes(handle_, bytes);
  }

 protected:
  bool is_open() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE handle() const { return handle_; }
  // Closes the handle; false when it was closed already.
  bool close_handle() {
    if (handle_ == INVALID_HANDLE_VALUE) return false;
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    note_closed(this);
    return true;
  }

 private:
  HANDLE handle_;
};

// A device takes the bytes as they come; there is nothing to replace.
class DeviceOutputFile final : public HandleOutputFile {
 public:
  explicit DeviceOutputFile(HANDLE handle) : HandleOutputFile(handle) {}
  ~DeviceOutputFile() override { close_at_end(); }

  ErrorClass commit() override { return ErrorClass::None; }
  void discard() override {}
  void close_at_end() override { close_handle(); }
};

// A handle that is closed with its owner.
class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  ~OwnedHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  HANDLE get() const { return handle_; }
  HANDLE release() {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }

 private:
  HANDLE handle_;
};

}  // namespace kedra::host
