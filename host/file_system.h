// The narrow interface in front of the host's files. The conversion reads the
// listing and writes the names file through it alone, so that tests can put an
// in-memory file system (tests/support/fake_file_system.h) in its place.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "errors/error_class.h"

namespace kedra::host {

// A listing opened for reading.
class InputFile {
 public:
  virtual ~InputFile() = default;
  // Reads up to `capacity` bytes into `buffer`; `*got` is 0 when the data has
  // ended. A refused read gives its class and leaves `*got` at 0.
  virtual ErrorClass read(char* buffer, std::size_t capacity, std::size_t* got) = 0;
};

// A names file being written. A file on disk is written whole or not at
// all: nothing reaches it before commit(). A device or FIFO receives its
// blocks as they are written.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  virtual ErrorClass write(std::string_view bytes) = 0;
  // Puts everything written in place of the destination. The file ends
  // here either way: after a failed commit nothing of it is in place, and
  // nothing more can be written.
  virtual ErrorClass commit() = 0;
  // Drops everything written; an existing destination keeps its content.
  virtual void discard() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // `name` is a name as the user gives it; the DOS name rules apply.
  virtual ErrorClass open_for_reading(std::string_view name, std::unique_ptr<InputFile>* file) = 0;
  virtual ErrorClass create_for_writing(std::string_view name,
                                        std::unique_ptr<OutputFile>* file) = 0;
};

// The host's own files, found through the DOS name rules from the working
// directory that the run began in.
FileSystem& real_file_system();

}  // namespace kedra::host
