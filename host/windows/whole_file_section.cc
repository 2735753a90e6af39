/*
 * One process-wide lock makes the sections exclude each other and the final hold.
 */
#include "host/windows/whole_file_section.h"

#include <windows.h>

namespace kedra::host {
namespace {

// An SRW lock is not recursive: a thread that nests two sections deadlocks.
SRWLOCK section_lock = SRWLOCK_INIT;

}  // namespace

WholeFileSection::WholeFileSection() {
  AcquireSRWLockExclusive(&section_lock);
}

WholeFileSection::~WholeFileSection() {
  ReleaseSRWLockExclusive(&section_lock);
}

void hold_whole_files_for_the_end() {
  AcquireSRWLockExclusive(&section_lock);
}

}  // namespace kedra::host
