// rand_s, the C library's interface to the system's random numbers.
#define _CRT_RAND_S
#include "host/windows/replacing_output_file.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string_view>

#include "host/windows/handle_output_file.h"
#include "host/windows/host_error.h"

namespace kedra::host {
namespace {

// How many names of a temporary file are tried before the run gives up.
constexpr int kTempAttempts = 100;

// The attributes that a replaced file keeps.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// A name of eight characters and an extension, so that even a FAT volume
// without long names takes it. Its number is random, so that no other
// program can know it beforehand and take all the names a run would try.
std::string temp_name(const std::string& folder) {
  unsigned number = 0;
  if (rand_s(&number) != 0) number = GetTickCount() ^ (GetCurrentProcessId() << 12);
  char name[16];
  std::snprintf(name, sizeof name, "~KDR%05X.TMP", number & 0xFFFFFu);
  return folder + name;
}

// Makes a file of a new temporary name in `folder`, open for writing.
ErrorClass create_unique(const std::string& folder, HANDLE* handle, std::string* path) {
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    *path = temp_name(folder);
    *handle = CreateFileA(path->c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (*handle != INVALID_HANDLE_VALUE) return ErrorClass::None;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      return error_class_of(error, FileUse::OpeningForWriting);
    }
  }
  return ErrorClass::TooManyFiles;
}

// Reads the whole of `handle` from its start into `bytes`.
bool read_whole(HANDLE handle, std::string* bytes) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(handle, &size) || SetFilePointer(handle, 0, nullptr, FILE_BEGIN) != 0) {
    return false;
  }
  bytes->resize(static_cast<std::size_t>(size.QuadPart));
  std::size_t done = 0;
  while (done < bytes->size()) {
    DWORD got = 0;
    const std::size_t rest = bytes->size() - done;
    const auto wanted = static_cast<DWORD>(rest > 0x40000000 ? 0x40000000 : rest);
    if (!ReadFile(handle, bytes->data() + done, wanted, &got, nullptr) || got == 0) return false;
    done += got;
  }
  return true;
}

// Sets the length of the file of `handle`.
bool set_length(HANDLE handle, LONGLONG length) {
  LARGE_INTEGER at;
  at.QuadPart = length;
  return SetFilePointerEx(handle, at, nullptr, FILE_BEGIN) && SetEndOfFile(handle);
}

// A temporary file beside the destination, put in its place at commit().
class ReplacingOutputFile final : public HandleOutputFile {
 public:
  ReplacingOutputFile(HANDLE handle, std::string temp_path, ExistingDestination existing)
      : HandleOutputFile(handle),
        temp_path_(std::move(temp_path)),
        existing_(std::move(existing)),
        final_path_(existing_.path) {}
  ~ReplacingOutputFile() override { discard(); }

  ErrorClass commit() override {
    if (!is_open()) return ErrorClass::BadFileNameOrNumber;
    const bool flushed = FlushFileBuffers(handle()) != 0;
    const DWORD flush_error = GetLastError();
    if (!flushed) {
      discard();
      return error_class_of(flush_error, FileUse::Transferring);
    }
    if (!existing_.exists) {
      close_handle();
      if (MoveFileExA(temp_path_.c_str(), final_path_.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return ErrorClass::None;
      }
      const DWORD error = GetLastError();
      DeleteFileA(temp_path_.c_str());
      return error_class_of(error, FileUse::OpeningForWriting);
    }
    // Where the temporary file cannot take the destination's attributes,
    // the destination is written in place, through the handle that holds it.
    const bool in_place = !takes_kept_attributes();
    // The destination is held, and locked, from here until it is replaced:
    // a byte-range lock does not keep a file from being renamed over, so
    // another program's lock is looked for now, and none can be taken
    // meanwhile. For a replacement the handle only reads, so that the
    // replace itself may open the file for writing.
    OwnedHandle held(CreateFileA(final_path_.c_str(),
                                 in_place ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ, kShareAll,
                                 nullptr, OPEN_EXISTING, 0, nullptr));
    if (held.get() == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      discard();
      return error_class_of(error, FileUse::OpeningForWriting);
    }
    if (ErrorClass fault = lock_whole_file(held.get()); fault != ErrorClass::None) {
      discard();
      return fault;
    }
    existing_.identity = identity_of(held.get());
    if (in_place) return write_in_place(held.get());
    close_handle();
    return replace();
  }

  void discard() override {
    if (close_handle()) DeleteFileA(temp_path_.c_str());
  }

  // A names file still open at the end of a run was not written to its end:
  // it is dropped, and the destination keeps its content.
  void close_at_end() override { discard(); }

 private:
  // Gives the temporary file the destination's hidden, system and archive
  // attributes, so that the replaced file keeps them on a host whose
  // replace does not carry them over; false when the file cannot take them.
  bool takes_kept_attributes() const {
    const DWORD wanted = existing_.attributes & kKeptAttributes;
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = wanted == 0 ? FILE_ATTRIBUTE_NORMAL : wanted;
    if (!SetFileInformationByHandle(handle(), FileBasicInfo, &basic, sizeof basic)) return false;
    if (!GetFileInformationByHandleEx(handle(), FileBasicInfo, &basic, sizeof basic)) return false;
    return (basic.FileAttributes & kKeptAttributes) == wanted;
  }

  // The old file is kept under a name of its own while it is replaced, so
  // that a replacement failing half-way can put it back.
  ErrorClass replace() {
    std::string backup_path;
    HANDLE reserved = INVALID_HANDLE_VALUE;
    if (ErrorClass fault = create_unique(folder_prefix_of(final_path_), &reserved, &backup_path);
        fault != ErrorClass::None) {
      DeleteFileA(temp_path_.c_str());
      return fault;
    }
    const FileIdentity reservation = identity_of(reserved);
    CloseHandle(reserved);
    if (ReplaceFileA(final_path_.c_str(), temp_path_.c_str(), backup_path.c_str(),
                     REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
      drop_backup(backup_path, reservation);
      return ErrorClass::None;
    }
    const DWORD error = GetLastError();
    put_back(backup_path, reservation);
    DeleteFileA(temp_path_.c_str());
    return replace_failure(error);
  }

  // Only a file that the program made or replaced is removed: the backup is
  // the old destination or the empty file that held its name, or else it is
  // left where it is.
  bool is_ours(const FileIdentity& identity, const FileIdentity& reservation) const {
    return identity.known && (identity == existing_.identity || identity == reservation);
  }

  void drop_backup(const std::string& backup_path, const FileIdentity& reservation) const {
    if (is_ours(identity_of(backup_path), reservation)) DeleteFileA(backup_path.c_str());
  }

  // After a failed replacement the old file is either still under its own
  // name, and the backup is a copy of it or the empty file that held the
  // name, or it is under the backup's name only: then it goes back.
  void put_back(const std::string& backup_path, const FileIdentity& reservation) const {
    const FileIdentity at_backup = identity_of(backup_path);
    if (identity_of(final_path_) == existing_.identity) {
      if (at_backup.known && at_backup != existing_.identity) DeleteFileA(backup_path.c_str());
    } else if (at_backup == existing_.identity) {
      MoveFileExA(backup_path.c_str(), final_path_.c_str(), MOVEFILE_REPLACE_EXISTING);
    } else if (at_backup == reservation && at_backup.known) {
      DeleteFileA(backup_path.c_str());
    }
  }

  // Where a replacement would lose the destination's attributes, the new
  // content is written over the old one instead. Room is made first, so
  // that a full disk fails before any byte of the old content changes.
  ErrorClass write_in_place(HANDLE destination) {
    std::string content;
    const bool read = read_whole(handle(), &content);
    const DWORD read_error = GetLastError();
    discard();
    if (!read) return error_class_of(read_error, FileUse::Transferring);
    LARGE_INTEGER old_size;
    if (!GetFileSizeEx(destination, &old_size)) {
      return error_class_of(GetLastError(), FileUse::Transferring);
    }
    const auto length = static_cast<LONGLONG>(content.size());
    if (length > old_size.QuadPart && !set_length(destination, length)) {
      const DWORD error = GetLastError();
      set_length(destination, old_size.QuadPart);
      return error_class_of(error, FileUse::Transferring);
    }
    if (SetFilePointer(destination, 0, nullptr, FILE_BEGIN) != 0) {
      return error_class_of(GetLastError(), FileUse::Transferring);
    }
    if (ErrorClass fault = write_bytes(destination, content); fault != ErrorClass::None) {
      return fault;
    }
    if (!set_length(destination, length) || !FlushFileBuffers(destination)) {
      return error_class_of(GetLastError(), FileUse::Transferring);
    }
    return ErrorClass::None;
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
    HANDLE handle =
        CreateFileA(final_path_.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      CloseHandle(handle);
      return ErrorClass::PathFileAccessError;
    }
    const DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION ? ErrorClass::PermissionDenied
                                            : error_class_of(error, FileUse::OpeningForWriting);
  }

  std::string temp_path_;
  ExistingDestination existing_;
  const std::string& final_path_;
};

}  // namespace

ErrorClass open_replacing_output_file(ExistingDestination existing,
                                      std::unique_ptr<OutputFile>* file) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::string temp_path;
  if (ErrorClass fault = create_unique(folder_prefix_of(existing.path), &handle, &temp_path);
      fault != ErrorClass::None) {
    return fault;
  }
  try {
    file->reset(new ReplacingOutputFile(handle, temp_path, std::move(existing)));
  } catch (const std::bad_alloc&) {
    CloseHandle(handle);
    DeleteFileA(temp_path.c_str());
    return ErrorClass::OutOfMemory;
  }
  return ErrorClass::None;
}

}  // namespace kedra::host
