// From a DOS name to the Windows path of its file. The name rules are the
// same as on every host; Windows has DOS's drives, each with its own current
// directory, and a file system that ignores case, so the DOS form is a
// Windows path as it stands, the current directory's parts kept as the host
// names them.
#pragma once

#include <string>
#include <string_view>

#include "errors/error_class.h"

namespace kedra::host {

// Gives the Windows path for `name`, or the class of the fault: 68 for a
// drive that does not exist, 76 for a relative name when the host gives no
// current directory of the drive.
ErrorClass windows_path(std::string_view name, std::string* host_path);

}  // namespace kedra::host
