// How fast records become entries, and entries become a names file.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "conversion/listing_table.h"
#include "conversion/names_file_writer.h"
#include "conversion/station_entry.h"
#include "runtime/error_trap.h"
#include "tests/support/listing_of_records.h"

namespace kedra {
namespace {

// Pads the number to seven columns, so that the station name starts in column 8 of each record,
// whether the number is 1 or 1000. The count must stay within seven digits, or the unsigned 7 -
// number.size() would wrap round to a huge length.
std::vector<std::string> station_records(int count) {
  std::vector<std::string> records;
  for (int i = 0; i < count; ++i) {
    std::string number = std::to_string(i + 1);
    records.push_back(number + std::string(7 - number.size(), ' ') + "STATION" +
                      std::to_string(i % 100000) + "   [    1A2B]  [    1B2C3D4E]");
  }
  return records;
}

void BM_ExtractEntry(benchmark::State& state) {
  auto search = static_cast<BracketSearch>(state.range(0));
  // Built before the timed loop, so that only the extraction is measured.
  std::vector<std::string> records = station_records(1000);
  for (auto _ : state) {
    for (const std::string& record : records) {
      NodeAddressText address;
      // Keeps the compiler from dropping a call whose result nobody uses.
      benchmark::DoNotOptimize(extract_entry(record, search, address));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(records.size()));
}
// Runs once for each bracket search; the enum value travels as an integer argument and is cast
// back from state.range(0).
BENCHMARK(BM_ExtractEntry)
    ->Arg(static_cast<int>(BracketSearch::FromColumn8))
    ->Arg(static_cast<int>(BracketSearch::FirstBracket));

// Takes the names file's blocks and keeps nothing of them.
class CountingOutput : public host::OutputFile {
 public:
  explicit CountingOutput(std::size_t* bytes) : bytes_(bytes) {}
  ErrorClass write(std::string_view bytes) override {
    *bytes_ += bytes.size();
    return ErrorClass::None;
  }
  ErrorClass commit() override { return ErrorClass::None; }
  void discard() override {}

 private:
  // Not owned: it points at the total in CountingFileSystem, which must outlive the output.
  std::size_t* bytes_;
};

// Stands in for the disk, so that the timing covers making the names file and not storing it. Each
// output it creates adds to the same total, and opening for reading is refused because the table
// is filled without a file.
class CountingFileSystem : public host::FileSystem {
 public:
  std::size_t bytes = 0;
  ErrorClass open_for_reading(std::string_view, std::unique_ptr<host::InputFile>*) override {
    return ErrorClass::FileNotFound;
  }
  ErrorClass create_for_writing(std::string_view,
                                std::unique_ptr<host::OutputFile>* file) override {
    *file = std::make_unique<CountingOutput>(&bytes);
    return ErrorClass::None;
  }
};

void BM_WriteNamesFile(benchmark::State& state) {
  auto table = std::make_unique<ListingTable>();
  // Fills every slot of the table, outside the timed loop.
  testing::assign(*table, station_records(ListingTable::kSlots));
  ErrorTrap trap;
  CountingFileSystem fs;
  for (auto _ : state) {
    write_names_file(trap, fs, "OUT.KDR", *table, 1, table->last_index(),
                     BracketSearch::FromColumn8);
  }
  state.SetItemsProcessed(state.iterations() * table->last_index());
  // Not multiplied by the iterations, unlike the items above: the total is never reset and already
  // holds the bytes of every pass.
  state.SetBytesProcessed(static_cast<int64_t>(fs.bytes));
}
BENCHMARK(BM_WriteNamesFile);

}  // namespace
}  // namespace kedra
