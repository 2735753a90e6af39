#include "host/output_file.h"

namespace kedra::host {

// Placeholder until the names file output lands.
ErrorClass open_output_file(const HostFile&, std::unique_ptr<OutputFile>*) {
  return ErrorClass::TooManyFiles;
}

}  // namespace kedra::host
