/*
 * Passes bytes to write_all and turns its Win32 error into a class.
 */
#include "host/windows/handle_output_file.h"

#include "host/windows/host_error.h"
#include "host/windows/write_all.h"

namespace kedra::host {

ErrorClass write_bytes(HANDLE handle, std::string_view bytes) {
  const DWORD error = write_all(handle, bytes);
  // Success must return here: error_class_of notes whatever code it gets.
  if (error == ERROR_SUCCESS) return ErrorClass::None;
  return error_class_of(error, FileUse::Transferring);
}

}  // namespace kedra::host
