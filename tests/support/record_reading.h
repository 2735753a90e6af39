// A record read into a string of its own, for tests and fuzz targets that
// look at one record at a time; the programs add records to their table's
// text instead.
#pragma once

#include <string>

#include "conversion/record_reader.h"

namespace kedra::testing {

inline std::string read_record(RecordReader& reader) {
  RecordText record;
  reader.read_record(record);
  return std::string(record.view());
}

}  // namespace kedra::testing
