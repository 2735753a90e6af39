// The report by which an operation fails. It travels to the error trap and
// nowhere else; nothing else in the programs throws for control flow.
#pragma once

#include <exception>

#include "errors/error_class.h"

namespace kedra {

class StepFailure : public std::exception {
 public:
  explicit StepFailure(ErrorClass error_class) : error_class_(error_class) {}
  ErrorClass error_class() const { return error_class_; }
  const char* what() const noexcept override { return "step failure"; }

 private:
  ErrorClass error_class_;
};

// Raises a StepFailure when an operation's outcome is a failure.
inline void fail_on(ErrorClass outcome) {
  if (outcome != ErrorClass::None) throw StepFailure(outcome);
}

}  // namespace kedra
