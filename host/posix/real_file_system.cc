#include "host/posix/real_file_system.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "host/dos_path.h"
#include "host/file_report.h"
#include "host/posix/output_file.h"
#include "host/posix/regular_input_file.h"
#include "host/posix/uninterrupted.h"

namespace kedra::host {
namespace {

// The process's working directory; empty when the host cannot give it (it
// was removed, say), which leaves relative names without a directory to
// start from.
std::string working_directory() {
  std::string buffer(256, '\0');
  for (;;) {
    if (uninterrupted([&] { return ::getcwd(buffer.data(), buffer.size()); }) != nullptr) {
      buffer.resize(buffer.find('\0'));
      return buffer;
    }
    if (errno != ERANGE || buffer.size() >= (1u << 20)) return {};
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

ErrorClass RealFileSystem::find(std::string_view name, FileUse use, FoundFile* host_file) {
  start_file_report();
  if (!asked_) {
    working_directory_ = working_directory();
    asked_ = true;
  }
  DosPath path;
  if (ErrorClass fault = make_dos_path(name, working_directory_, &path);
      fault != ErrorClass::None) {
    return fault;
  }
  return find_host_file(path, use, host_file, working_directory_);
}

ErrorClass RealFileSystem::open_for_reading(std::string_view name,
                                            std::unique_ptr<InputFile>* file) {
  FoundFile host_file;
  if (ErrorClass fault = find(name, FileUse::OpeningForReading, &host_file);
      fault != ErrorClass::None) {
    // Listing a directory on the way can find no free handle either; for a
    // file to be read that is the not-found kind, as opening it would be.
    return fault == ErrorClass::TooManyFiles ? ErrorClass::FileNotFound : fault;
  }
  note_host_path(host_file.path);
  if (!host_file.exists) {
    note_host_error(ENOENT);
    return ErrorClass::FileNotFound;
  }
  return open_regular_input_file(host_file, file);
}

ErrorClass RealFileSystem::create_for_writing(std::string_view name,
                                              std::unique_ptr<OutputFile>* file) {
  FoundFile host_file;
  if (ErrorClass fault = find(name, FileUse::OpeningForWriting, &host_file);
      fault != ErrorClass::None) {
    return fault;
  }
  note_host_path(host_file.path);
  return open_output_file(std::move(host_file), file);
}

FileSystem& real_file_system() {
  static RealFileSystem files;
  return files;
}

}  // namespace kedra::host
