// Loading a listing of 1000 records (items are records): from a file on the
// host, and from memory, which leaves the reading rules alone; and, from
// memory, a listing of 64 MiB of NUL bytes, which the reader passes over.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "conversion/listing_table.h"
#include "conversion/record_reader.h"
#include "host/file_system.h"
#include "host/posix/real_file_system.h"
#include "runtime/error_trap.h"
#include "tests/support/fake_file_system.h"

namespace {

// A title, column headings and 1000 data lines as a network listing has them.
std::string listing_text() {
  std::string text = "NETWORK STATIONS\r\n\r\nNo.    Name        Type   [Net] [Node]\r\n";
  for (int i = 1; i <= 1000; ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "%5d  STATION%04d  PC     [00000001] [00001B%06X]\r\n", i, i,
                  i);
    text += line;
  }
  return text;
}

void run_load(benchmark::State& state, kedra::host::FileSystem& files, const char* name) {
  kedra::ErrorTrap trap;
  auto table = std::make_unique<kedra::ListingTable>();
  for (auto _ : state) {
    kedra::RecordReader reader(files);
    kedra::open_listing(trap, reader, name);
    table->load(trap, reader);
    benchmark::DoNotOptimize(table->last_index());
  }
  if (table->last_index() != 1000) state.SkipWithError("listing not loaded whole");
  state.SetItemsProcessed(state.iterations() * table->last_index());
}

void BM_LoadListingFromHost(benchmark::State& state) {
  char dir_template[] = "/tmp/kdXXXXXX";
  if (mkdtemp(dir_template) == nullptr) {
    state.SkipWithError("no temporary directory");
    return;
  }
  std::string dir = dir_template;
  std::string path = dir + "/list.txt";
  std::FILE* out = std::fopen(path.c_str(), "wb");
  std::string text = listing_text();
  std::fwrite(text.data(), 1, text.size(), out);
  std::fclose(out);
  // Relative to the working directory, as a user names it.
  char saved[4096];
  if (getcwd(saved, sizeof saved) == nullptr || chdir(dir.c_str()) != 0) {
    state.SkipWithError("no working directory");
  } else {
    // The host's file system takes the working directory at its first name,
    // and each call of this bench is in a new directory: one of its own here.
    kedra::host::RealFileSystem files;
    run_load(state, files, "LIST.TXT");
    if (chdir(saved) != 0) state.SkipWithError("working directory lost");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  std::remove(path.c_str());
  rmdir(dir.c_str());
}
BENCHMARK(BM_LoadListingFromHost);

void BM_LoadListingFromMemory(benchmark::State& state) {
  kedra::testing::FakeFileSystem files;
  std::string text = listing_text();
  files.add_file("LIST.TXT", text);
  run_load(state, files, "LIST.TXT");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LoadListingFromMemory);

void BM_LoadNulBytesFromMemory(benchmark::State& state) {
  kedra::testing::FakeFileSystem files;
  const std::size_t size = std::size_t{64} << 20;
  files.add_file("LIST.TXT", std::string(size, '\0'));
  kedra::ErrorTrap trap;
  auto table = std::make_unique<kedra::ListingTable>();
  for (auto _ : state) {
    kedra::RecordReader reader(files);
    kedra::open_listing(trap, reader, "LIST.TXT");
    table->load(trap, reader);
    benchmark::DoNotOptimize(table->last_index());
  }
  // All of it is one empty record.
  if (table->last_index() != 1) state.SkipWithError("not one record");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_LoadNulBytesFromMemory)->Unit(benchmark::kMillisecond);

}  // namespace
