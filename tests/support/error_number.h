// The number of a failure class, for test messages and exit codes.
#pragma once

#include "errors/error_class.h"

namespace kedra {

inline int error_number(ErrorClass error_class) {
  return static_cast<int>(error_class);
}

}  // namespace kedra
