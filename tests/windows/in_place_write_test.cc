// Writing over the destination itself, against a file that refuses a chosen
// host call: nothing changes until the content surely fits, and any failure
// after the first changed byte puts the old content back.
#include "host/windows/in_place_write.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/diagnostics.h"
#include "support/error_number.h"

namespace kedra::host {
namespace {

// A file in memory. `refused` names a call that fails (with `error`) on its
// `refused_at`-th use; a refused write has written half of its bytes first,
// as a volume that fills up does.
class FakeFile final : public OverwrittenFile {
 public:
  std::string data;
  LONGLONG allocated = 0;
  bool reserve_allocates = true;  // false: the host says yes and allocates nothing
  std::string refused;
  int refused_at = 1;
  DWORD error = ERROR_DISK_FULL;
  std::vector<std::string> calls;

  DWORD sizes(LONGLONG* length, LONGLONG* room) override {
    if (DWORD e = use("sizes"); e != ERROR_SUCCESS) return e;
    *length = static_cast<LONGLONG>(data.size());
    *room = allocated;
    return ERROR_SUCCESS;
  }
  DWORD read_from_start(LONGLONG length, std::string* bytes) override {
    if (DWORD e = use("read"); e != ERROR_SUCCESS) return e;
    *bytes = data.substr(0, static_cast<std::size_t>(length));
    return ERROR_SUCCESS;
  }
  DWORD reserve(LONGLONG bytes) override {
    if (DWORD e = use("reserve"); e != ERROR_SUCCESS) return e;
    if (reserve_allocates) allocated = std::max(allocated, bytes);
    return ERROR_SUCCESS;
  }
  DWORD write_from_start(std::string_view bytes) override {
    if (DWORD e = use("write"); e != ERROR_SUCCESS) {
      put(bytes.substr(0, bytes.size() / 2));
      return e;
    }
    put(bytes);
    return ERROR_SUCCESS;
  }
  DWORD set_length(LONGLONG length) override {
    if (DWORD e = use("cut"); e != ERROR_SUCCESS) return e;
    data.resize(static_cast<std::size_t>(length), '\0');
    return ERROR_SUCCESS;
  }
  DWORD flush() override { return use("flush"); }

 private:
  DWORD use(const std::string& call) {
    calls.push_back(call);
    const auto uses = std::count(calls.begin(), calls.end(), call);
    return call == refused && uses == refused_at ? error : ERROR_SUCCESS;
  }
  void put(std::string_view bytes) {
    if (data.size() < bytes.size()) data.resize(bytes.size(), '\0');
    data.replace(0, bytes.size(), bytes);
  }
};

struct InPlaceCase {
  const char* what;
  std::string old;
  LONGLONG allocated;
  std::string content;
  const char* refused;
  int refused_at;
  DWORD error;
  bool reserve_allocates;
  int outcome;         // the class, 0 for none
  bool takes_content;  // the file holds the new content at the end, else the old
  bool writes;         // any byte was written
};

TEST(WindowsInPlaceWrite, WhollyOrNotAtAll) {
  const std::string old = "the old content of the file\r\n";
  const std::string longer(9000, 'n');
  const std::vector<InPlaceCase> cases = {
      {"shorter, within the room it has", old, 4096, "new\r\n", "", 1, 0, true, 0, true, true},
      {"longer than its room, reserved", old, 4096, longer, "", 1, 0, true, 0, true, true},
      {"the host cannot reserve", old, 4096, longer, "reserve", 1, ERROR_CALL_NOT_IMPLEMENTED, true,
       75, false, false},
      {"the volume is full", old, 4096, longer, "reserve", 1, ERROR_DISK_FULL, true, 61, false,
       false},
      {"exactly its room, where the host cannot reserve", old, 4096, std::string(4096, 'n'),
       "reserve", 1, ERROR_NOT_SUPPORTED, true, 0, true, true},
      {"the host takes no reservation of this size", old, 4096, longer, "reserve", 1,
       ERROR_INVALID_PARAMETER, true, 75, false, false},
      {"the reservation allocates nothing", old, 4096, longer, "", 1, 0, false, 75, false, false},
      {"a sparse file, past its room", std::string(8192, 'o'), 4096, std::string(5000, 'n'), "", 1,
       0, true, 75, false, false},
      {"the write fails half-way", old, 4096, longer, "write", 1, ERROR_DISK_FULL, true, 61, false,
       true},
      {"the cut fails", old, 4096, "new\r\n", "cut", 1, ERROR_ACCESS_DENIED, true, 75, false, true},
      {"the flush fails", old, 4096, "new\r\n", "flush", 1, ERROR_WRITE_FAULT, true, 57, false,
       true},
      {"the old content cannot be read", old, 4096, "new\r\n", "read", 1, ERROR_CRC, true, 72,
       false, false},
      {"an old file of more than 16 MiB", std::string((16 << 20) + 1, 'o'), (16 << 20) + 4096,
       "new\r\n", "", 1, 0, true, 75, false, false},
      {"an old file of exactly 16 MiB", std::string(16 << 20, 'o'), (16 << 20) + 4096, "new\r\n",
       "", 1, 0, true, 0, true, true},
      {"nothing new", old, 4096, "", "", 1, 0, true, 0, true, true},
  };
  for (const InPlaceCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakeFile file;
    file.data = c.old;
    file.allocated = c.allocated;
    file.refused = c.refused;
    file.refused_at = c.refused_at;
    file.error = c.error;
    file.reserve_allocates = c.reserve_allocates;
    EXPECT_EQ(error_number(overwrite_with(file, c.content, "C:\\OUT.KDR")), c.outcome);
    EXPECT_TRUE(file.data == (c.takes_content ? c.content : c.old)) << file.data.size() << " bytes";
    EXPECT_EQ(std::count(file.calls.begin(), file.calls.end(), "write") > 0, c.writes);
    // Room is asked for only when the old room is too small, and never for
    // a file with holes, which it would fill.
    const bool reserves = std::count(file.calls.begin(), file.calls.end(), "reserve") > 0;
    EXPECT_EQ(reserves, static_cast<LONGLONG>(c.content.size()) > c.allocated &&
                            c.allocated >= static_cast<LONGLONG>(c.old.size()) &&
                            c.old.size() <= (16u << 20));
  }
}

// Where the old content cannot be put back either, the run still fails with
// the class of the first failure, and standard error says what the file may
// now hold.
TEST(WindowsInPlaceWrite, AFailedRestoreIsTold) {
  // Put back: nothing is told.
  FakeFile restored;
  restored.data = "the old content\r\n";
  restored.allocated = 4096;
  restored.refused = "flush";
  restored.error = ERROR_WRITE_FAULT;
  EXPECT_EQ(error_number(overwrite_with(restored, "new\r\n", "C:\\RESTORED.KDR")), 57);
  EXPECT_EQ(restored.data, "the old content\r\n");

  // The new content's flush is refused, and then the write of the old one.
  FakeFile mixed;
  mixed.data = "the old content\r\n";
  mixed.allocated = 4096;
  mixed.refused = "write";
  mixed.refused_at = 2;
  mixed.error = ERROR_WRITE_FAULT;
  class FlushRefused final : public OverwrittenFile {
   public:
    explicit FlushRefused(FakeFile& file) : file_(file) {}
    DWORD sizes(LONGLONG* length, LONGLONG* room) override { return file_.sizes(length, room); }
    DWORD read_from_start(LONGLONG length, std::string* bytes) override {
      return file_.read_from_start(length, bytes);
    }
    DWORD reserve(LONGLONG bytes) override { return file_.reserve(bytes); }
    DWORD write_from_start(std::string_view bytes) override {
      return file_.write_from_start(bytes);
    }
    DWORD set_length(LONGLONG length) override { return file_.set_length(length); }
    DWORD flush() override { return ERROR_NOT_READY; }

   private:
    FakeFile& file_;
  };
  FlushRefused refusing(mixed);
  EXPECT_EQ(error_number(overwrite_with(refusing, "new\r\n", "C:\\MIXED.KDR")), 71);
  const std::vector<std::string> told = take_told_lines();
  EXPECT_TRUE(std::any_of(told.begin(), told.end(), [](const std::string& line) {
    return line.starts_with("C:\\MIXED.KDR: ") && line.find("mixed") != std::string::npos;
  })) << ::testing::PrintToString(told);
  EXPECT_FALSE(std::any_of(told.begin(), told.end(), [](const std::string& line) {
    return line.starts_with("C:\\RESTORED.KDR");
  }));
}

}  // namespace
}  // namespace kedra::host
