// A listing larger than 4 GiB converts on every target, 32-bit ones
// included: the file is 5 GiB of holes and then one station, sparse, so it
// costs next to nothing on disk. A 32-bit build without 64-bit file offsets
// cannot even look at such a file, and refuses its name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "conversion/names_file_writer.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace kedra::testing {
namespace {

constexpr long long kHoles = 5LL << 30;
const std::string kStation = "1      FRONTDESK   [    1A2B]  [    1B2C3D4E]\r\n";
const std::string kNamesFile =
    "$NETWORK\r\n00-00-1B-2C-3D-4E                         FRONTDESK\r\n"
    "#\r\n#Thank you for using the KEDRA v2.1 utility, \r\n" +
    std::string(kAuthorshipLine) + "\r\n";

// Writes the station after `holes` bytes of holes; false where the file
// system keeps no sparse file of that size (the test would fill the disk).
bool write_sparse_listing(const std::string& path, long long holes) {
  static_assert(sizeof(off_t) == 8, "file offsets must be 64-bit");
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  const bool written = ::pwrite(fd, kStation.data(), kStation.size(), holes) ==
                       static_cast<ssize_t>(kStation.size());
  struct stat st {};
  const bool sparse = ::fstat(fd, &st) == 0 && st.st_blocks * 512LL < (1LL << 20);
  ::close(fd);
  return written && sparse;
}

TEST(LargeListing, HolesPastFourGibibytesConvertWithBothPrograms) {
  for (std::string program : {"kedraf", "kedra2"}) {
    SCOPED_TRACE(program);
    TempDir dir;
    if (!write_sparse_listing(dir / "LIST", kHoles)) {
      GTEST_SKIP() << "the file system of " << dir.path() << " keeps no sparse 5 GiB file";
    }
    ProgramInput input;
    input.working_directory = dir.path();
    if (program == "kedraf") {
      input.environment = {"TEMPFILE=LIST.TXT"};
      input.no_input = true;
    } else {
      input.standard_input = "LIST\r\nTEMPFILE.KDR\r\n";
    }

    ProgramRun run = run_program(built_program(program), input);

    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 0) << run.output << run.errors;
    EXPECT_NE(run.output.find("TEMPFILE.KDR file created. "), std::string::npos) << run.output;
    EXPECT_EQ(dir.read("TEMPFILE.KDR"), kNamesFile);
  }
}

}  // namespace
}  // namespace kedra::testing
