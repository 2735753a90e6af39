/*
 * Arms the error trap fully before the banner is printed, because each banner line already runs as
 * a step of that trap.
 */
#include "apps/common/prologue.h"

#include <utility>

#include "apps/common/front_end.h"

namespace kedra {

void begin_run(ErrorTrap& trap, Console& console, std::function<void()> not_found_action) {
  trap.install(std::move(not_found_action));
  trap.set_untrapped_handler(untrapped_failure_handler(console));
  print_banner(trap, console);
}

}  // namespace kedra
