// Writing a names file over the destination itself, where a new file cannot
// take its place without changing more than the content.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "errors/error_class.h"

namespace kedra::host {

// The largest old file that is written in place: its content is held in
// memory until the new one is on the medium.
inline constexpr off_t kLargestInPlaceFile = off_t{16} << 20;

// Overwrites the regular file open for writing on `fd`, of which fstat(2)
// told `old`, with `content`, cuts it to that length and flushes it; `reader`
// is the same file open for reading. Closes both (also when it fails).
// Nothing is overwritten until the whole content is sure to fit and the old
// content is held in memory; a failure after the first byte changed puts
// the old content back, through `fd`, and the run fails with the class of
// that first failure. Where even that fails, standard error says so of
// `path` (the file's host path). Once the flush has succeeded, the file is
// written, whatever the close says.
ErrorClass write_in_place(int fd, int reader, const struct stat& old, std::string_view content,
                          const std::string& path);

}  // namespace kedra::host
