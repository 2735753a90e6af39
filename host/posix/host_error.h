// The class of failure that a host error number stands for.
#pragma once

#include "errors/error_class.h"
#include "host/file_use.h"

namespace kedra::host {

ErrorClass error_class_of(int error_number, FileUse use);

}  // namespace kedra::host
