// The host's own files behind the FileSystem interface.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "host/file_system.h"
#include "host/posix/host_search.h"

namespace kedra::host {

// Names are found through the DOS name rules, relative ones from the working
// directory. That is asked once, at the first name: the programs never
// change it, so one look serves the whole run.
class RealFileSystem : public FileSystem {
 public:
  ErrorClass open_for_reading(std::string_view name, std::unique_ptr<InputFile>* file) override;
  ErrorClass create_for_writing(std::string_view name, std::unique_ptr<OutputFile>* file) override;

 private:
  ErrorClass find(std::string_view name, FileUse use, FoundFile* host_file);

  std::string working_directory_;
  bool asked_ = false;
};

}  // namespace kedra::host
