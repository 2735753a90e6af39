// A names file on disk: written into a temporary file beside the
// destination, which takes the destination's place at commit(); or, where
// that would change more than the content or cannot be done, written over
// the destination itself.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "host/file_system.h"
#include "host/windows/destination.h"

namespace kedra::host {

// A destination as it was found when the names file was opened.
struct ExistingDestination {
  bool exists = false;
  // The file itself, in the wide calls' form: a link's final target, the
  // name as stored; the name to create for a new one.
  std::wstring path;
  FileIdentity identity;
  DWORD attributes = 0;
  DWORD links = 1;
};

// Opens the names file for `existing`. It is written in place, as on every
// host, where a rename would part the destination from its other hard links,
// where its folder takes no new file, and where the folder lets no name be
// removed (a new destination is then created under its own name, and no
// temporary file is ever made). Otherwise a temporary file is made beside
// it, and replaces it, or becomes it, at commit().
ErrorClass open_disk_output_file(ExistingDestination existing, std::unique_ptr<OutputFile>* file);

}  // namespace kedra::host
