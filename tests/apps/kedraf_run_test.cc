#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace kedra::testing {
namespace {

TEST(KedrafRun, ConvertsTheListingNamedByTempfile) {
  TempDir dir;
  std::ofstream(dir.path() + "/LIST", std::ios::binary)
      << "Title\r\n1      FRONTDESK   [    1A2B]  [    1B2C3D4E]\r\n";
  ProgramRun run =
      run_program(built_program("kedraf"), {{"TEMPFILE=list.txt"}, "", true, dir.path()});
  EXPECT_EQ(run.exit_status, 0) << run.output << run.errors;
  EXPECT_NE(run.output.find("TEMPFILE.KDR file created. \r\n"), std::string::npos) << run.output;
  std::ifstream names(dir.path() + "/TEMPFILE.KDR", std::ios::binary);
  std::stringstream content;
  content << names.rdbuf();
  EXPECT_EQ(content.str().substr(0, 10), "$NETWORK\r\n");
}

}  // namespace
}  // namespace kedra::testing
