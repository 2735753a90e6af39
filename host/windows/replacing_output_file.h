// A names file written into a temporary file beside an existing or a new
// destination, which takes the destination's place at commit().
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "host/file_system.h"
#include "host/windows/destination.h"

namespace kedra::host {

// An existing destination as it was found when the names file was opened.
struct ExistingDestination {
  bool exists = false;
  std::string path;  // the file itself: a link's final target, the name as stored
  FileIdentity identity;
  DWORD attributes = 0;
};

// Makes the temporary file beside `existing.path` and hands it to a names
// file that replaces the destination, or becomes it, at commit().
ErrorClass open_replacing_output_file(ExistingDestination existing,
                                      std::unique_ptr<OutputFile>* file);

}  // namespace kedra::host
