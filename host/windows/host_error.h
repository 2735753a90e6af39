// The class of failure that a Win32 error code stands for.
#pragma once

#include <windows.h>

#include <memory>
#include <new>

#include "errors/error_class.h"
#include "host/file_use.h"

namespace kedra::host {

ErrorClass error_class_of(DWORD error, FileUse use);

// Hands the open `handle` to a new file object of type File in `*file`; when
// no memory can be had for it, or for noting it as an open file, the handle
// is closed and the class is 7.
template <class File, class Base>
ErrorClass adopt_handle(HANDLE handle, std::unique_ptr<Base>* file) {
  try {
    file->reset(new File(handle));
  } catch (const std::bad_alloc&) {
    CloseHandle(handle);
    return ErrorClass::OutOfMemory;
  }
  return ErrorClass::None;
}

}  // namespace kedra::host
