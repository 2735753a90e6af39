// An in-memory file system for tests. Files are kept under the DOS form of
// their names (C:\WORK\LIST.TXT), made by the same name rules as on the host,
// so a test may add a file under any name that means it. Opening, reading,
// creating and writing can each be made to fail.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "host/dos_path.h"
#include "host/file_system.h"
#include "host/open_files.h"
#include "tests/support/error_number.h"

namespace kedra::testing {

class FakeFileSystem : public host::FileSystem {
 public:
  struct File {
    std::string content;
    // Opening for reading fails with this class when it is not None.
    ErrorClass open_error = ErrorClass::None;
    // Asked before each read with the read's number (1, 2, ... per opening);
    // a class other than None refuses that read.
    std::function<ErrorClass(int read_number)> refuse_read;
    // The most bytes one read gives (0: as many as asked for).
    std::size_t most_per_read = 0;
    // Creating for writing fails with this class when it is not None.
    ErrorClass create_error = ErrorClass::None;
    // A write fails with this class once this many bytes were written.
    std::size_t write_limit = std::string::npos;
    ErrorClass write_error = ErrorClass::DiskFull;
  };

  // Every read made, over all files.
  struct ReadLog {
    int reads = 0;
    int open_files = 0;  // input files opened and not yet destroyed
    std::size_t bytes_given = 0;
    std::size_t largest_request = 0;
    std::size_t smallest_request = std::string::npos;
  };

  // `host_cwd` is the working directory that relative names start from.
  explicit FakeFileSystem(std::string host_cwd = "/work") : host_cwd_(std::move(host_cwd)) {}

  // The DOS form of `name`, or its fault's class as text ("!64").
  std::string dos_form(std::string_view name) const {
    host::DosPath path;
    ErrorClass fault = host::make_dos_path(name, host_cwd_, &path);
    if (fault != ErrorClass::None) return "!" + std::to_string(error_number(fault));
    return path.dos_form;
  }

  // The file standing for `name`, added empty when there is none yet.
  File& file(std::string_view name) { return files_[dos_form(name)]; }
  File& add_file(std::string_view name, std::string content) {
    File& added = file(name);
    added.content = std::move(content);
    return added;
  }
  bool has_file(std::string_view name) const { return files_.count(dos_form(name)) != 0; }
  // The content of a file; for a file being written, what was committed.
  const std::string& content(std::string_view name) const {
    return files_.at(dos_form(name)).content;
  }

  const ReadLog& read_log() const { return *log_; }

  ErrorClass open_for_reading(std::string_view name,
                              std::unique_ptr<host::InputFile>* opened) override {
    host::DosPath path;
    ErrorClass fault = host::make_dos_path(name, host_cwd_, &path);
    if (fault != ErrorClass::None) return fault;
    auto found = files_.find(path.dos_form);
    if (found == files_.end()) return ErrorClass::FileNotFound;
    if (found->second.open_error != ErrorClass::None) return found->second.open_error;
    *opened = std::make_unique<Input>(found->second, log_);
    return ErrorClass::None;
  }

  ErrorClass create_for_writing(std::string_view name,
                                std::unique_ptr<host::OutputFile>* created) override {
    host::DosPath path;
    ErrorClass fault = host::make_dos_path(name, host_cwd_, &path);
    if (fault != ErrorClass::None) return fault;
    File& target = files_[path.dos_form];
    if (target.create_error != ErrorClass::None) return target.create_error;
    *created = std::make_unique<Output>(target);
    return ErrorClass::None;
  }

 private:
  // Known as an open file, as the host's listings are, until it is closed.
  class Input : public host::InputFile, public host::OpenFile {
   public:
    Input(const File& file, std::shared_ptr<ReadLog> log) : file_(file), log_(std::move(log)) {
      ++log_->open_files;
      host::note_open(this);
    }
    ~Input() override { close_at_end(); }

    void close_at_end() override {
      if (closed_) return;
      closed_ = true;
      --log_->open_files;
      host::note_closed(this);
    }

    ErrorClass read(char* buffer, std::size_t capacity, std::size_t* got) override {
      *got = 0;
      if (closed_) return ErrorClass::BadFileNameOrNumber;
      ++log_->reads;
      ++reads_;
      log_->largest_request = std::max(log_->largest_request, capacity);
      log_->smallest_request = std::min(log_->smallest_request, capacity);
      if (file_.refuse_read) {
        ErrorClass refused = file_.refuse_read(reads_);
        if (refused != ErrorClass::None) return refused;
      }
      std::size_t count = std::min(capacity, file_.content.size() - offset_);
      if (file_.most_per_read != 0) count = std::min(count, file_.most_per_read);
      std::copy_n(file_.content.data() + offset_, count, buffer);
      offset_ += count;
      log_->bytes_given += count;
      *got = count;
      return ErrorClass::None;
    }

   private:
    const File& file_;
    std::shared_ptr<ReadLog> log_;
    std::size_t offset_ = 0;
    int reads_ = 0;
    bool closed_ = false;
  };

  // Collects what is written and puts it in place only at commit().
  class Output : public host::OutputFile {
   public:
    explicit Output(File& file) : file_(file) {}
    ErrorClass write(std::string_view bytes) override {
      if (pending_.size() + bytes.size() > file_.write_limit) return file_.write_error;
      pending_.append(bytes);
      return ErrorClass::None;
    }
    ErrorClass commit() override {
      file_.content = pending_;
      return ErrorClass::None;
    }
    void discard() override { pending_.clear(); }

   private:
    File& file_;
    std::string pending_;
  };

  std::string host_cwd_;
  std::map<std::string, File> files_;
  std::shared_ptr<ReadLog> log_ = std::make_shared<ReadLog>();
};

}  // namespace kedra::testing
