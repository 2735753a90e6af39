#include "apps/kedraf/kedraf.h"
#include "host/environment.h"
#include "host/file_system.h"
#include "runtime/console.h"
#include "runtime/end_program.h"

int main() {
  using namespace kedra;
  end_program(
      run_kedraf(Console::output_only(), host::real_file_system(), host::environment_strings()));
}
