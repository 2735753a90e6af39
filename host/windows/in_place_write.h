// Writing a names file over the destination itself, where a new file cannot
// take its place without changing more than the content: the destination
// has other hard links, its folder takes no new file or lets no name be
// removed, or a new file cannot take its attributes.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "errors/error_class.h"

namespace kedra::host {

// The host calls that an overwrite makes on the destination, each giving
// ERROR_SUCCESS or the host's error: the destination's own handle, or in a
// test a fake that refuses a chosen call.
class OverwrittenFile {
 public:
  virtual ~OverwrittenFile() = default;
  // The file's length and the bytes that the host has allocated to it.
  virtual DWORD sizes(LONGLONG* length, LONGLONG* allocated) = 0;
  // The first `length` bytes of the file.
  virtual DWORD read_from_start(LONGLONG length, std::string* bytes) = 0;
  // Has the host allocate `bytes` to the file; its length stays.
  virtual DWORD reserve(LONGLONG bytes) = 0;
  virtual DWORD write_from_start(std::string_view bytes) = 0;
  virtual DWORD set_length(LONGLONG length) = 0;
  virtual DWORD flush() = 0;
};

// An old file longer than this is not written in place: its content is
// kept in memory until the new one is safely on the medium.
constexpr LONGLONG kLargestOverwrittenFile = LONGLONG{16} << 20;

// Overwrites `file` with `content` and cuts it to that length. Nothing is
// overwritten until the whole content surely fits: room that the file has
// allocated already, or that the host reserves and then shows allocated; a
// host that cannot reserve is class 75, nothing changed. Any failure after
// the first byte changed puts the old content and length back (and flushes
// them); the run fails with the class of the first failure, and where the
// old content cannot be put back, standard error says so of `shown_name`.
ErrorClass overwrite_with(OverwrittenFile& file, std::string_view content,
                          const std::string& shown_name);

// overwrite_with() on the destination open for reading and writing on
// `handle`.
ErrorClass write_in_place(HANDLE handle, std::string_view content, const std::string& shown_name);

}  // namespace kedra::host
