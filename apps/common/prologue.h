// How both programs begin, once main() has taken the terminal (raw mode for
// a program that reads entries comes first, so that keys typed early are not
// echoed over the banner): the error trap with its not-found action, the
// handler for a failure that the trap does not take, then the banner.
#pragma once

#include <functional>

#include "runtime/console.h"
#include "runtime/error_trap.h"

namespace kedra {

void begin_run(ErrorTrap& trap, Console& console, std::function<void()> not_found_action);

}  // namespace kedra
