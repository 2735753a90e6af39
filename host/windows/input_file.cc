#include "host/windows/input_file.h"

#include <windows.h>

#include "host/file_report.h"
#include "host/open_files.h"
#include "host/windows/host_error.h"

namespace kedra::host {
namespace {

// A listing on disk, known as an open file until its handle is closed.
class DiskInputFile final : public InputFile, public OpenFile {
 public:
  explicit DiskInputFile(HANDLE handle) : handle_(handle) { note_open(this); }
  ~DiskInputFile() override { close_at_end(); }
  DiskInputFile(const DiskInputFile&) = delete;
  DiskInputFile& operator=(const DiskInputFile&) = delete;

  ErrorClass read(char* buffer, std::size_t capacity, std::size_t* got) override {
    *got = 0;
    const DWORD wanted = capacity > 0x40000000 ? 0x40000000 : static_cast<DWORD>(capacity);
    DWORD n = 0;
    if (!ReadFile(handle_, buffer, wanted, &n, nullptr)) {
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF) return ErrorClass::None;
      return error_class_of(error, FileUse::Transferring);
    }
    *got = n;
    return ErrorClass::None;
  }

  void close_at_end() override {
    if (handle_ == INVALID_HANDLE_VALUE) return;
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    note_closed(this);
  }

 private:
  HANDLE handle_;
};

}  // namespace

ErrorClass open_disk_input_file(const std::string& path, std::unique_ptr<InputFile>* file) {
  // Others may read the listing as well; one that is writing it holds it
  // (a sharing violation, class 70).
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // The console says only that the name is not valid, as for every
    // listing that cannot be opened; the host's reason is noted here, in
    // plainer words than the system's where it has them, for the front end
    // to tell.
    const ErrorClass failure = error_class_of(error, FileUse::OpeningForReading);
    if (error == ERROR_SHARING_VIOLATION) {
      note_reason(
          "another program has the file open and lets no other read it (it may be writing it)");
    } else if (error == ERROR_LOCK_VIOLATION) {
      note_reason("another program has locked part of the file");
    }
    return failure;
  }
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    note_reason("it is a device, not a file on a disk");
    CloseHandle(handle);
    return ErrorClass::PathFileAccessError;
  }
  return adopt_handle<DiskInputFile>(handle, file);
}

}  // namespace kedra::host
