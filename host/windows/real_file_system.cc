// The host's own files behind the FileSystem interface, on Windows.
#include "host/file_report.h"
#include "host/file_system.h"
#include "host/windows/host_path.h"
#include "host/windows/input_file.h"
#include "host/windows/output_file.h"

namespace kedra::host {
namespace {

// Keeps no state between calls: each open turns the name into a Windows path, notes it and passes
// it on.
class RealFileSystem : public FileSystem {
 public:
  ErrorClass open_for_reading(std::string_view name, std::unique_ptr<InputFile>* file) override {
    start_file_report();
    std::string path;
    if (ErrorClass fault = windows_path(name, &path); fault != ErrorClass::None) return fault;
    // Noted before the open, so that a failed open has its path noted too.
    note_host_path(path);
    return open_disk_input_file(path, file);
  }

  ErrorClass create_for_writing(std::string_view name, std::unique_ptr<OutputFile>* file) override {
    start_file_report();
    std::string path;
    // A refused name returns here, before a path is noted or an output file opened.
    if (ErrorClass fault = windows_path(name, &path); fault != ErrorClass::None) return fault;
    note_host_path(path);
    return open_output_file(path, file);
  }
};

}  // namespace

FileSystem& real_file_system() {
  // Built at the first call and shared by later ones.
  static RealFileSystem files;
  return files;
}

}  // namespace kedra::host
