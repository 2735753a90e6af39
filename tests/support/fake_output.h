// An in-memory stand-in for the names file on the host: it records every
// write the writer hands it and whether the file was put in place, and can be
// told to refuse the open, a write or the commit with a class of its own.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_system.h"

namespace kedra::testing {

struct FakeOutputState {
  // What the fake is told to do.
  ErrorClass open_failure = ErrorClass::None;
  std::size_t fail_write_number = 0;  // 1-based; 0 never fails
  ErrorClass write_failure = ErrorClass::DiskFull;
  ErrorClass commit_failure = ErrorClass::None;

  // What happened.
  std::string opened_name;
  std::vector<std::size_t> write_sizes;
  std::string written;
  std::string committed;  // the destination's content once put in place
  bool is_committed = false;
  bool is_discarded = false;
  int calls_after_end = 0;  // writes or commits after a commit or discard
};

class FakeOutputFile : public host::OutputFile {
 public:
  explicit FakeOutputFile(FakeOutputState* state) : state_(state) {}
  ErrorClass write(std::string_view bytes) override {
    if (ended()) return ErrorClass::BadFileNameOrNumber;
    state_->write_sizes.push_back(bytes.size());
    if (state_->write_sizes.size() == state_->fail_write_number) return state_->write_failure;
    state_->written += bytes;
    return ErrorClass::None;
  }
  ErrorClass commit() override {
    if (ended()) return ErrorClass::BadFileNameOrNumber;
    if (state_->commit_failure != ErrorClass::None) {
      // A failed commit ends the file as a host's does: nothing is in place.
      state_->is_discarded = true;
      return state_->commit_failure;
    }
    state_->committed = state_->written;
    state_->is_committed = true;
    return ErrorClass::None;
  }
  void discard() override {
    if (!state_->is_committed) state_->is_discarded = true;
  }

 private:
  bool ended() {
    bool over = state_->is_committed || state_->is_discarded;
    if (over) ++state_->calls_after_end;
    return over;
  }
  FakeOutputState* state_;
};

class FakeOutputFileSystem : public host::FileSystem {
 public:
  FakeOutputState state;

  ErrorClass open_for_reading(std::string_view, std::unique_ptr<host::InputFile>*) override {
    return ErrorClass::FileNotFound;
  }
  ErrorClass create_for_writing(std::string_view name,
                                std::unique_ptr<host::OutputFile>* file) override {
    state.opened_name = name;
    if (state.open_failure != ErrorClass::None) return state.open_failure;
    *file = std::make_unique<FakeOutputFile>(&state);
    return ErrorClass::None;
  }
};

}  // namespace kedra::testing
