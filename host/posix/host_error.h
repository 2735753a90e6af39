// The class of failure that a host error number stands for.
#pragma once

#include <sys/types.h>

#include <string>

#include "errors/error_class.h"
#include "host/file_use.h"

namespace kedra::host {

// Notes the host's words for it as the reason of the file report
// (host/file_report.h): every refusal of the host passes through here.
ErrorClass error_class_of(int error_number, FileUse use);

// Notes why a file of the kind `mode` gives (a directory, a FIFO, a device)
// is no regular file, as the reason of the file report.
void note_not_regular_file(mode_t mode);

}  // namespace kedra::host
