// The process environment, as the host keeps it.
#pragma once

namespace kedra::host {

// The environment strings of the process in their stored order, each
// NAME=value exactly as kept: a null-terminated array, taken once and valid
// for the whole run.
const char* const* environment_strings();

}  // namespace kedra::host
