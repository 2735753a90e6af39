// The failure policy of a run: a step that fails is abandoned, nothing is
// shown, and the run goes on with the next step. Only the not-found kind of
// failure (class 53) has an effect: the front end's not-found action.
#pragma once

#include <functional>
#include <new>
#include <utility>

#include "errors/error_class.h"
#include "runtime/step_failure.h"

namespace kedra {

class ErrorTrap {
 public:
  using Action = std::function<void()>;
  // Called with the class of a failure raised inside the not-found action,
  // which the trap does not take; it must end the run.
  using UntrappedHandler = std::function<void(ErrorClass)>;

  void install(Action not_found_action) { not_found_action_ = std::move(not_found_action); }
  void set_untrapped_handler(UntrappedHandler handler) { untrapped_ = std::move(handler); }

  // Runs one step. Returns the class of the failure that abandoned it, or
  // None when it completed; callers that must tell the truth about an
  // outcome use it, the others ignore it.
  template <class Step>
  ErrorClass run_step(Step&& step) {
    ErrorClass taken = ErrorClass::None;
    try {
      std::forward<Step>(step)();
      return ErrorClass::None;
    } catch (const StepFailure& failure) {
      taken = failure.error_class();
    } catch (const std::bad_alloc&) {
      taken = ErrorClass::OutOfMemory;
    }
    if (taken == ErrorClass::FileNotFound) run_not_found_action();
    return taken;
  }

 private:
  void run_not_found_action();

  Action not_found_action_;
  UntrappedHandler untrapped_;
};

}  // namespace kedra
