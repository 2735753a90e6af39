#include "apps/kedra2/kedra2.h"
#include "host/file_system.h"
#include "runtime/console.h"
#include "runtime/end_program.h"

int main() {
  using namespace kedra;
  end_program(run_kedra2(Console::for_entries(), host::real_file_system()));
}
