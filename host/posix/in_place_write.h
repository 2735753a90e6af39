// Writing a names file over the destination itself, where a new file cannot
// take its place without changing more than the content.
#pragma once

#include <sys/stat.h>

#include <string_view>

#include "errors/error_class.h"

namespace kedra::host {

// Overwrites the regular file open for writing on `fd`, of which fstat(2)
// told `old`, with `content`, cuts it to that length and closes it (also
// when it fails). Nothing is overwritten until the whole content is sure to
// fit.
ErrorClass write_in_place(int fd, const struct stat& old, std::string_view content);

}  // namespace kedra::host
