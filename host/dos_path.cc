#include "host/dos_path.h"

namespace kedra::host {

// Placeholder until the name rules land.
ErrorClass make_dos_path(std::string_view, std::string_view, DosPath*) {
  return ErrorClass::BadFileName;
}

ErrorClass find_host_file(const DosPath&, HostFile*) {
  return ErrorClass::PathNotFound;
}

}  // namespace kedra::host
