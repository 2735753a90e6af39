#include "host/windows/output_file.h"

#include <windows.h>

#include <cstdio>
#include <new>
#include <string_view>

#include "host/open_files.h"
#include "host/windows/host_error.h"

namespace kedra::host {
namespace {

// How many names of a temporary file are tried before the run gives up.
constexpr int kTempAttempts = 100;

ErrorClass write_all(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD piece = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), piece, &written, nullptr)) {
      return error_class_of(GetLastError(), FileUse::Transferring);
    }
    if (written == 0) return ErrorClass::DiskFull;
    bytes.remove_prefix(written);
  }
  return ErrorClass::None;
}

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('\\');
  return path.substr(0, slash + 1);  // with its backslash: "C:\" stays a root
}

// A name of eight characters and an extension, so that even a FAT volume
// without long names takes it.
std::string temp_name(const std::string& directory, int attempt) {
  static unsigned counter = 0;
  char name[16];
  const unsigned number =
      (GetCurrentProcessId() * 131u + counter++ + static_cast<unsigned>(attempt)) & 0xFFFFFu;
  std::snprintf(name, sizeof name, "~KDR%05X.TMP", number);
  return directory + name;
}

// Makes a file of a new temporary name in `directory`, open for writing.
ErrorClass create_unique(const std::string& directory, HANDLE* handle, std::string* path) {
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    *path = temp_name(directory, attempt);
    *handle = CreateFileA(path->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (*handle != INVALID_HANDLE_VALUE) return ErrorClass::None;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      return error_class_of(error, FileUse::OpeningForWriting);
    }
  }
  return ErrorClass::TooManyFiles;
}

// A names file written to an open handle as the bytes come, and known as an
// open file until the handle is closed.
class HandleOutputFile : public OutputFile, public OpenFile {
 public:
  explicit HandleOutputFile(HANDLE handle) : handle_(handle) { note_open(this); }
  HandleOutputFile(const HandleOutputFile&) = delete;
  HandleOutputFile& operator=(const HandleOutputFile&) = delete;

  ErrorClass write(std::string_view bytes) override {
    if (handle_ == INVALID_HANDLE_VALUE) return ErrorClass::BadFileNameOrNumber;
    return write_all(handle_, bytes);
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

// A temporary file beside the destination, put in its place at commit().
class ReplacingOutputFile final : public HandleOutputFile {
 public:
  ReplacingOutputFile(HANDLE handle, std::string temp_path, std::string final_path, bool replaces)
      : HandleOutputFile(handle),
        temp_path_(std::move(temp_path)),
        final_path_(std::move(final_path)),
        replaces_(replaces) {}
  ~ReplacingOutputFile() override { discard(); }

  ErrorClass commit() override {
    if (!is_open()) return ErrorClass::BadFileNameOrNumber;
    const bool flushed = FlushFileBuffers(handle()) != 0;
    const DWORD flush_error = GetLastError();
    close_handle();
    if (!flushed) {
      DeleteFileA(temp_path_.c_str());
      return error_class_of(flush_error, FileUse::Transferring);
    }
    if (!replaces_) {
      if (MoveFileExA(temp_path_.c_str(), final_path_.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return ErrorClass::None;
      }
      const DWORD error = GetLastError();
      DeleteFileA(temp_path_.c_str());
      return error_class_of(error, FileUse::OpeningForWriting);
    }
    // The old file is kept under a name of its own while it is replaced, so
    // that a replacement failing half-way can put it back.
    std::string backup_path;
    HANDLE reserved = INVALID_HANDLE_VALUE;
    if (ErrorClass fault = create_unique(directory_of(final_path_), &reserved, &backup_path);
        fault != ErrorClass::None) {
      DeleteFileA(temp_path_.c_str());
      return fault;
    }
    CloseHandle(reserved);
    if (ReplaceFileA(final_path_.c_str(), temp_path_.c_str(), backup_path.c_str(),
                     REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
      DeleteFileA(backup_path.c_str());
      return ErrorClass::None;
    }
    const DWORD error = GetLastError();
    put_back(backup_path);
    DeleteFileA(temp_path_.c_str());
    return replace_failure(error);
  }

  void discard() override {
    if (close_handle()) DeleteFileA(temp_path_.c_str());
  }

  // A names file still open at the end of a run was not written to its end:
  // it is dropped, and the destination keeps its content.
  void close_at_end() override { discard(); }

 private:
  // After a failed replacement the old file is either still under its own
  // name, and the backup is a copy of it or the empty file that held the
  // name, or it is under the backup's name only: then it goes back.
  void put_back(const std::string& backup_path) const {
    if (GetFileAttributesA(final_path_.c_str()) != INVALID_FILE_ATTRIBUTES) {
      DeleteFileA(backup_path.c_str());
    } else {
      MoveFileExA(backup_path.c_str(), final_path_.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
  }

  // ReplaceFileA tells which of its steps failed; the destination keeps its
  // content in each case (put_back()).
  ErrorClass replace_failure(DWORD error) const {
    switch (error) {
      case ERROR_UNABLE_TO_REMOVE_REPLACED:
        return why_not_removable();
      case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
      case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2:
        return ErrorClass::TooManyFiles;
      default:
        return error_class_of(error, FileUse::OpeningForWriting);
    }
  }

  // The destination could not be taken away: another program holds it
  // without letting it be removed (70), or this user may not remove it (75).
  ErrorClass why_not_removable() const {
    HANDLE handle = CreateFileA(final_path_.c_str(), DELETE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      CloseHandle(handle);
      return ErrorClass::PathFileAccessError;
    }
    const DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION ? ErrorClass::PermissionDenied
                                            : error_class_of(error, FileUse::OpeningForWriting);
  }

  std::string temp_path_;
  std::string final_path_;
  bool replaces_;
};

// Opens an existing destination for writing and closes it again, so that a
// destination that cannot be written fails before anything is made, as it
// would for an open in place; a device stays open and is written directly.
ErrorClass look_at_existing(const std::string& path, std::unique_ptr<OutputFile>* device,
                            bool* exists, std::string* stored_path) {
  *exists = false;
  *stored_path = path;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return ErrorClass::PathFileAccessError;
    if (attributes & FILE_ATTRIBUTE_READONLY) return ErrorClass::PathFileAccessError;
  }
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return ErrorClass::None;
    return error_class_of(error, FileUse::OpeningForWriting);
  }
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    return adopt_handle<DeviceOutputFile>(handle, device);
  }
  CloseHandle(handle);
  *exists = true;
  // The file keeps its name as stored: "list.txt" stays in small letters
  // when LIST.TXT replaces it.
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path.c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    FindClose(search);
    *stored_path = directory_of(path) + found.cFileName;
  }
  return ErrorClass::None;
}

}  // namespace

ErrorClass open_output_file(const std::string& path, std::unique_ptr<OutputFile>* file) {
  file->reset();
  bool exists = false;
  std::string final_path;
  if (ErrorClass fault = look_at_existing(path, file, &exists, &final_path);
      fault != ErrorClass::None) {
    return fault;
  }
  if (*file) return ErrorClass::None;  // a device

  HANDLE handle = INVALID_HANDLE_VALUE;
  std::string temp_path;
  if (ErrorClass fault = create_unique(directory_of(path), &handle, &temp_path);
      fault != ErrorClass::None) {
    return fault;
  }
  OutputFile* opened =
      new (std::nothrow) ReplacingOutputFile(handle, temp_path, final_path, exists);
  if (opened == nullptr) {
    CloseHandle(handle);
    DeleteFileA(temp_path.c_str());
    return ErrorClass::OutOfMemory;
  }
  file->reset(opened);
  return ErrorClass::None;
}

}  // namespace kedra::host
