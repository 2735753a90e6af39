#include "host/windows/in_place_write.h"

#include <new>

#include "host/diagnostics.h"
#include "host/windows/host_error.h"
#include "host/windows/whole_file_section.h"
#include "host/windows/write_all.h"

namespace kedra::host {
namespace {

ErrorClass transfer_failure(DWORD error) {
  return error_class_of(error, FileUse::Transferring);
}

// The host has no way to reserve room on this volume.
bool cannot_reserve(DWORD error) {
  return error == ERROR_CALL_NOT_IMPLEMENTED || error == ERROR_INVALID_FUNCTION ||
         error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_PARAMETER;
}

// The whole content fits before any byte of the old one changes: in the
// room that the file has allocated (a sparse or compressed file has less
// than its length), or in room that the host reserves and then shows as
// allocated. Extending the length alone (SetEndOfFile) allocates nothing on
// every volume, so it proves nothing.
ErrorClass make_sure_it_fits(OverwrittenFile& file, LONGLONG length, LONGLONG allocated,
                             LONGLONG size) {
  if (size <= allocated) return ErrorClass::None;
  // Asking a sparse or compressed file for more room than it has would
  // allocate its holes or cut it; its room is what it has.
  if (allocated < length) return ErrorClass::PathFileAccessError;
  if (const DWORD error = file.reserve(size); error != ERROR_SUCCESS) {
    return cannot_reserve(error) ? ErrorClass::PathFileAccessError : transfer_failure(error);
  }
  LONGLONG now_length = 0;
  LONGLONG now_allocated = 0;
  if (const DWORD error = file.sizes(&now_length, &now_allocated); error != ERROR_SUCCESS) {
    return transfer_failure(error);
  }
  return now_allocated >= size ? ErrorClass::None : ErrorClass::PathFileAccessError;
}

// The new content, cut and flushed: the first refusal, or ERROR_SUCCESS.
DWORD write_cut_and_flush(OverwrittenFile& file, std::string_view content) {
  DWORD error = file.write_from_start(content);
  if (error == ERROR_SUCCESS) error = file.set_length(static_cast<LONGLONG>(content.size()));
  if (error == ERROR_SUCCESS) error = file.flush();
  return error;
}

class HandleFile final : public OverwrittenFile {
 public:
  explicit HandleFile(HANDLE handle) : handle_(handle) {}

  DWORD sizes(LONGLONG* length, LONGLONG* allocated) override {
    FILE_STANDARD_INFO info{};
    if (!GetFileInformationByHandleEx(handle_, FileStandardInfo, &info, sizeof info)) {
      return GetLastError();
    }
    *length = info.EndOfFile.QuadPart;
    *allocated = info.AllocationSize.QuadPart;
    return ERROR_SUCCESS;
  }

  DWORD read_from_start(LONGLONG length, std::string* bytes) override {
    if (DWORD error = seek_to_start(); error != ERROR_SUCCESS) return error;
    bytes->resize(static_cast<std::size_t>(length));
    std::size_t done = 0;
    while (done < bytes->size()) {
      DWORD got = 0;
      const auto wanted = static_cast<DWORD>(bytes->size() - done);
      if (!ReadFile(handle_, bytes->data() + done, wanted, &got, nullptr)) return GetLastError();
      if (got == 0) return ERROR_HANDLE_EOF;
      done += got;
    }
    return ERROR_SUCCESS;
  }

  DWORD reserve(LONGLONG bytes) override {
    FILE_ALLOCATION_INFO room{};
    room.AllocationSize.QuadPart = bytes;
    return SetFileInformationByHandle(handle_, FileAllocationInfo, &room, sizeof room)
               ? ERROR_SUCCESS
               : GetLastError();
  }

  DWORD write_from_start(std::string_view bytes) override {
    if (DWORD error = seek_to_start(); error != ERROR_SUCCESS) return error;
    return write_all(handle_, bytes);
  }

  DWORD set_length(LONGLONG length) override {
    LARGE_INTEGER at;
    at.QuadPart = length;
    if (!SetFilePointerEx(handle_, at, nullptr, FILE_BEGIN) || !SetEndOfFile(handle_)) {
      return GetLastError();
    }
    return ERROR_SUCCESS;
  }

  DWORD flush() override { return FlushFileBuffers(handle_) ? ERROR_SUCCESS : GetLastError(); }

 private:
  DWORD seek_to_start() {
    return SetFilePointerEx(handle_, LARGE_INTEGER{}, nullptr, FILE_BEGIN) ? ERROR_SUCCESS
                                                                           : GetLastError();
  }

  HANDLE handle_;
};

}  // namespace

ErrorClass overwrite_with(OverwrittenFile& file, std::string_view content,
                          const std::string& shown_name) {
  LONGLONG length = 0;
  LONGLONG allocated = 0;
  if (const DWORD error = file.sizes(&length, &allocated); error != ERROR_SUCCESS) {
    return transfer_failure(error);
  }
  if (length > kLargestOverwrittenFile) return ErrorClass::PathFileAccessError;
  std::string old;
  try {
    if (const DWORD error = file.read_from_start(length, &old); error != ERROR_SUCCESS) {
      return transfer_failure(error);
    }
  } catch (const std::bad_alloc&) {
    return ErrorClass::OutOfMemory;
  }
  const auto size = static_cast<LONGLONG>(content.size());
  if (ErrorClass fault = make_sure_it_fits(file, length, allocated, size);
      fault != ErrorClass::None) {
    return fault;
  }
  // From the first byte written until the file is whole again, old or new,
  // a console's closing waits.
  WholeFileSection whole;
  const DWORD first = write_cut_and_flush(file, content);
  if (first == ERROR_SUCCESS) return ErrorClass::None;
  // From the first byte written the file may hold new and old content
  // together: the old goes back, through the same handle.
  if (write_cut_and_flush(file, old) != ERROR_SUCCESS) {
    tell(shown_name +
         ": its old content could not be put back after the failed write; it may now "
         "hold mixed content");
  }
  return transfer_failure(first);
}

ErrorClass write_in_place(HANDLE handle, std::string_view content, const std::string& shown_name) {
  HandleFile file(handle);
  return overwrite_with(file, content, shown_name);
}

}  // namespace kedra::host
