// The class of failure that a Win32 error code stands for.
#pragma once

#include <windows.h>

#include "errors/error_class.h"
#include "host/file_use.h"

namespace kedra::host {

ErrorClass error_class_of(DWORD error, FileUse use);

}  // namespace kedra::host
