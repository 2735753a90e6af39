// rand_s, the C library's interface to the system's random numbers.
#define _CRT_RAND_S
#include "host/windows/replacing_output_file.h"

#include <cstdlib>
#include <cwchar>
#include <new>
#include <string_view>

#include "host/diagnostics.h"
#include "host/open_files.h"
#include "host/windows/handle_output_file.h"
#include "host/windows/host_error.h"
#include "host/windows/in_place_write.h"
#include "host/windows/whole_file_section.h"
#include "host/windows/write_all.h"

namespace kedra::host {
namespace {

// How many names of a temporary file are tried before the run gives up.
constexpr int kTempAttempts = 100;

// The attributes that a replaced file keeps.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

ErrorClass opening_failure(DWORD error) {
  return error_class_of(error, FileUse::OpeningForWriting);
}

// The class of a failure to make or move to a new name beside the
// destination: ERROR_TOO_MANY_OPEN_FILES stands for every name tried being
// taken, which is no refusal of the host's.
ErrorClass naming_failure(DWORD error) {
  return error == ERROR_TOO_MANY_OPEN_FILES ? ErrorClass::TooManyFiles : opening_failure(error);
}

// A path as standard error shows it: without the "\\?\" of the wide calls.
std::string shown(const std::wstring& path) {
  if (path.starts_with(L"\\\\?\\UNC\\")) return "\\\\" + narrow_path(path.substr(8));
  if (path.starts_with(L"\\\\?\\")) return narrow_path(path.substr(4));
  return narrow_path(path);
}

// A name of eight characters and an extension, so that even a FAT volume
// without long names takes it. Its number is random, so that no other
// program can know it beforehand and take all the names a run would try.
std::wstring temp_name(const std::wstring& folder) {
  unsigned number = 0;
  if (rand_s(&number) != 0) number = GetTickCount() ^ (GetCurrentProcessId() << 12);
  wchar_t name[16];
  std::swprintf(name, 16, L"~KDR%05X.TMP", number & 0xFFFFFu);
  return folder + name;
}

// Makes a file of a new temporary name in `folder`, open for writing:
// ERROR_SUCCESS or the host's refusal.
DWORD create_unique(const std::wstring& folder, HANDLE* handle, std::wstring* path) {
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    *path = temp_name(folder);
    *handle = CreateFileW(path->c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (*handle != INVALID_HANDLE_VALUE) return ERROR_SUCCESS;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return error;
  }
  return ERROR_TOO_MANY_OPEN_FILES;
}

// Whether the destination's name can be taken away, as a replacement must:
// it is moved to a new name beside it and at once back. A folder that lets
// no name be removed (an ACL that grants creating files but not deleting
// them; the append-only attribute of the host under Wine), or that takes no
// new name, refuses the move, and nothing has changed. ERROR_SUCCESS and
// `*refused`, or the error of a refusal of another kind.
DWORD probe_removal(const std::wstring& path, bool* refused) {
  *refused = false;
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    const std::wstring aside = temp_name(folder_prefix_of(path));
    // A console that closes between the two moves waits until the
    // destination has its own name again.
    const WholeFileSection section;
    if (MoveFileExW(path.c_str(), aside.c_str(), 0)) {
      if (MoveFileExW(aside.c_str(), path.c_str(), 0)) return ERROR_SUCCESS;
      const DWORD error = GetLastError();
      tell(shown(path) + ": moved aside to " + shown(aside) + " and could not be moved back");
      return error;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED) {
      *refused = true;
      return ERROR_SUCCESS;
    }
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return error;
  }
  return ERROR_TOO_MANY_OPEN_FILES;
}

// A names file gathered in memory (at most 1000 short lines) and put in
// place at commit(); known as an open file until then.
class DiskOutputFile : public OutputFile, public OpenFile {
 public:
  DiskOutputFile() { note_open(this); }
  DiskOutputFile(const DiskOutputFile&) = delete;
  DiskOutputFile& operator=(const DiskOutputFile&) = delete;

  ErrorClass write(std::string_view bytes) override {
    if (!open_) return ErrorClass::BadFileNameOrNumber;
    try {
      content_.append(bytes);
    } catch (const std::bad_alloc&) {
      return ErrorClass::OutOfMemory;
    }
    return ErrorClass::None;
  }

  ErrorClass commit() override {
    if (!open_) return ErrorClass::BadFileNameOrNumber;
    const ErrorClass outcome = put_in_place();
    close();
    return outcome;
  }

  void discard() override {
    if (!open_) return;
    drop();
    close();
  }

  // A names file still open at the end of a run was not written to its end:
  // it is dropped, and the destination keeps its content.
  void close_at_end() override { discard(); }

 protected:
  std::string_view content() const { return content_; }
  // Puts the content in place of the destination.
  virtual ErrorClass put_in_place() = 0;
  // Releases what was made or held for a names file that is not written.
  virtual void drop() = 0;

 private:
  void close() {
    open_ = false;
    std::string().swap(content_);
    note_closed(this);
  }

  std::string content_;
  bool open_ = true;
};

// The destination itself, open and locked from the start, written over at
// commit(). One that this run created (a new destination in a folder that
// lets no name be removed) had no content to keep; when it is not written,
// it is cut to nothing and removed where the folder allows.
class InPlaceOutputFile final : public DiskOutputFile {
 public:
  InPlaceOutputFile(HANDLE destination, std::wstring path, bool made_by_run)
      : destination_(destination), path_(std::move(path)), made_by_run_(made_by_run) {}
  ~InPlaceOutputFile() override { discard(); }

 private:
  ErrorClass put_in_place() override {
    if (!made_by_run_) return write_in_place(destination_.get(), content(), shown(path_));
    const DWORD error = write_all(destination_.get(), content());
    if (error == ERROR_SUCCESS && FlushFileBuffers(destination_.get())) return ErrorClass::None;
    const DWORD failure = error != ERROR_SUCCESS ? error : GetLastError();
    drop();
    return error_class_of(failure, FileUse::Transferring);
  }

  void drop() override {
    if (!made_by_run_) return;
    SetFilePointerEx(destination_.get(), LARGE_INTEGER{}, nullptr, FILE_BEGIN);
    SetEndOfFile(destination_.get());
    CloseHandle(destination_.release());
    DeleteFileW(path_.c_str());
  }

  OwnedHandle destination_;
  std::wstring path_;
  bool made_by_run_;
};

// Opens the destination at `path` for the names file to be written over it.
ErrorClass open_in_place(const std::wstring& path, bool made_by_run,
                         std::unique_ptr<OutputFile>* file) {
  OwnedHandle destination(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                                      nullptr, OPEN_EXISTING, 0, nullptr));
  if (destination.get() == INVALID_HANDLE_VALUE) return opening_failure(GetLastError());
  if (ErrorClass fault = lock_whole_file(destination.get()); fault != ErrorClass::None) {
    return fault;
  }
  try {
    file->reset(new InPlaceOutputFile(destination.get(), path, made_by_run));
  } catch (const std::bad_alloc&) {
    return ErrorClass::OutOfMemory;
  }
  destination.release();
  return ErrorClass::None;
}

// A temporary file beside the destination, put in its place at commit().
class ReplacingOutputFile final : public DiskOutputFile {
 public:
  ReplacingOutputFile(HANDLE handle, std::wstring temp_path, ExistingDestination existing)
      : temp_(handle), temp_path_(std::move(temp_path)), existing_(std::move(existing)) {}
  ~ReplacingOutputFile() override { discard(); }

 private:
  ErrorClass put_in_place() override {
    // No flush before the replacement, as on every host: a names file can
    // always be made again from its listing.
    if (const DWORD error = write_all(temp_.get(), content()); error != ERROR_SUCCESS) {
      drop();
      return error_class_of(error, FileUse::Transferring);
    }
    if (!existing_.exists) {
      CloseHandle(temp_.release());
      if (MoveFileExW(temp_path_.c_str(), path().c_str(), MOVEFILE_REPLACE_EXISTING)) {
        return ErrorClass::None;
      }
      const DWORD move_error = GetLastError();
      DeleteFileW(temp_path_.c_str());
      return opening_failure(move_error);
    }
    // Where the temporary file cannot take the destination's attributes,
    // the destination is written in place, through the handle that holds it.
    const bool in_place = !takes_kept_attributes();
    // The destination is held, and locked, from here until it is replaced:
    // a byte-range lock does not keep a file from being renamed over, so
    // another program's lock is looked for now, and none can be taken
    // meanwhile. For a replacement the handle only reads, so that the
    // replace itself may open the file for writing.
    OwnedHandle held(CreateFileW(path().c_str(),
                                 in_place ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ, kShareAll,
                                 nullptr, OPEN_EXISTING, 0, nullptr));
    if (held.get() == INVALID_HANDLE_VALUE) {
      const DWORD open_error = GetLastError();
      drop();
      return opening_failure(open_error);
    }
    if (ErrorClass fault = lock_whole_file(held.get()); fault != ErrorClass::None) {
      drop();
      return fault;
    }
    existing_.identity = identity_of(held.get());
    if (in_place) {
      drop();
      return write_in_place(held.get(), content(), shown(path()));
    }
    CloseHandle(temp_.release());
    return replace();
  }

  void drop() override {
    if (temp_.get() == INVALID_HANDLE_VALUE) return;
    CloseHandle(temp_.release());
    DeleteFileW(temp_path_.c_str());
  }

  const std::wstring& path() const { return existing_.path; }

  // Gives the temporary file the destination's hidden, system and archive
  // attributes, so that the replaced file keeps them on a host whose
  // replace does not carry them over; false when the file cannot take them.
  bool takes_kept_attributes() const {
    const DWORD wanted = existing_.attributes & kKeptAttributes;
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = wanted == 0 ? FILE_ATTRIBUTE_NORMAL : wanted;
    if (!SetFileInformationByHandle(temp_.get(), FileBasicInfo, &basic, sizeof basic)) {
      return false;
    }
    if (!GetFileInformationByHandleEx(temp_.get(), FileBasicInfo, &basic, sizeof basic)) {
      return false;
    }
    return (basic.FileAttributes & kKeptAttributes) == wanted;
  }

  // The old file is kept under a name of its own while it is replaced, so
  // that a replacement failing half-way can put it back.
  ErrorClass replace() {
    std::wstring backup_path;
    HANDLE reserved = INVALID_HANDLE_VALUE;
    if (const DWORD error = create_unique(folder_prefix_of(path()), &reserved, &backup_path);
        error != ERROR_SUCCESS) {
      DeleteFileW(temp_path_.c_str());
      return naming_failure(error);
    }
    const FileIdentity reservation = identity_of(reserved);
    CloseHandle(reserved);
    if (ReplaceFileW(path().c_str(), temp_path_.c_str(), backup_path.c_str(),
                     REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
      drop_backup(backup_path, reservation);
      return ErrorClass::None;
    }
    const DWORD error = GetLastError();
    put_back(backup_path, reservation);
    DeleteFileW(temp_path_.c_str());
    return replace_failure(error);
  }

  // Only a file that the program made or replaced is removed: the backup is
  // the old destination or the empty file that held its name, or else it is
  // left where it is.
  bool is_ours(const FileIdentity& identity, const FileIdentity& reservation) const {
    return identity.known && (identity == existing_.identity || identity == reservation);
  }

  void drop_backup(const std::wstring& backup_path, const FileIdentity& reservation) const {
    if (is_ours(identity_of(backup_path), reservation)) DeleteFileW(backup_path.c_str());
  }

  // After a failed replacement the old file is either still under its own
  // name, and the backup is a copy of it or the empty file that held the
  // name, or it is under the backup's name only: then it goes back.
  void put_back(const std::wstring& backup_path, const FileIdentity& reservation) const {
    const FileIdentity at_backup = identity_of(backup_path);
    if (identity_of(path()) == existing_.identity) {
      if (at_backup.known && at_backup != existing_.identity) DeleteFileW(backup_path.c_str());
    } else if (at_backup == existing_.identity) {
      MoveFileExW(backup_path.c_str(), path().c_str(), MOVEFILE_REPLACE_EXISTING);
    } else if (at_backup == reservation && at_backup.known) {
      DeleteFileW(backup_path.c_str());
    }
  }

  // ReplaceFileW tells which of its steps failed; the destination keeps its
  // content in each case (put_back()).
  ErrorClass replace_failure(DWORD error) const {
    switch (error) {
      case ERROR_UNABLE_TO_REMOVE_REPLACED:
        return why_not_removable();
      case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
      case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2:
        return ErrorClass::TooManyFiles;
      default:
        return opening_failure(error);
    }
  }

  // The destination could not be taken away: another program holds it
  // without letting it be removed (70), or this user may not remove it (75).
  ErrorClass why_not_removable() const {
    HANDLE handle =
        CreateFileW(path().c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      CloseHandle(handle);
      return ErrorClass::PathFileAccessError;
    }
    const DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION ? ErrorClass::PermissionDenied : opening_failure(error);
  }

  OwnedHandle temp_;
  std::wstring temp_path_;
  ExistingDestination existing_;
};

// Makes the temporary file beside `existing.path` for a names file that
// replaces it or becomes it; where the folder takes no new file, an
// existing destination is written in place instead.
ErrorClass open_replacing(ExistingDestination existing, std::unique_ptr<OutputFile>* file) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::wstring temp_path;
  const DWORD error = create_unique(folder_prefix_of(existing.path), &handle, &temp_path);
  if (error == ERROR_ACCESS_DENIED && existing.exists) {
    return open_in_place(existing.path, false, file);
  }
  if (error != ERROR_SUCCESS) return naming_failure(error);
  try {
    file->reset(new ReplacingOutputFile(handle, temp_path, std::move(existing)));
  } catch (const std::bad_alloc&) {
    CloseHandle(handle);
    DeleteFileW(temp_path.c_str());
    return ErrorClass::OutOfMemory;
  }
  return ErrorClass::None;
}

// A new destination is first created under its own name and removed again:
// a folder that lets no name be removed keeps it, and the names file is
// then written into it directly, with no temporary file that would stay.
ErrorClass open_new(ExistingDestination destination, std::unique_ptr<OutputFile>* file) {
  const std::wstring& path = destination.path;
  HANDLE made = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (made == INVALID_HANDLE_VALUE) return opening_failure(GetLastError());
  CloseHandle(made);
  DeleteFileW(path.c_str());
  if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
    return open_in_place(path, true, file);
  }
  return open_replacing(std::move(destination), file);
}

}  // namespace

ErrorClass open_disk_output_file(ExistingDestination existing, std::unique_ptr<OutputFile>* file) {
  if (!existing.exists) return open_new(std::move(existing), file);
  // A rename would part the destination from its other names.
  if (existing.links > 1) return open_in_place(existing.path, false, file);
  bool refused = false;
  if (const DWORD error = probe_removal(existing.path, &refused); error != ERROR_SUCCESS) {
    return naming_failure(error);
  }
  if (refused) return open_in_place(existing.path, false, file);
  return open_replacing(std::move(existing), file);
}

}  // namespace kedra::host
