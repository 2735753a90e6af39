#include "runtime/error_trap.h"

#include <cstdlib>

namespace kedra {

void ErrorTrap::run_not_found_action() {
  if (!not_found_action_) return;
  try {
    not_found_action_();
  } catch (const StepFailure& failure) {
    if (untrapped_) untrapped_(failure.error_class());
    std::abort();  // an untrapped failure always ends the run
  }
}

}  // namespace kedra
