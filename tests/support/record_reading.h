// A record read into a string of its own, for tests and fuzz targets that
// look at one record at a time; the programs add records to their table's
// string instead.
#pragma once

#include <string>

#include "conversion/record_reader.h"

namespace kedra::testing {

inline std::string read_record(RecordReader& reader) {
  std::string record;
  reader.read_record(record);
  return record;
}

}  // namespace kedra::testing
