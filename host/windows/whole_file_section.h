// The span in which a file that is written in place holds old and new
// content together. A way out that the console's control handler sees (the
// console closes, the user logs off, the system shuts down) waits until the
// file is whole again, as the catchable signals wait on Linux.
#pragma once

namespace kedra::host {

// Marks the span for as long as it lives.
class WholeFileSection {
 public:
  WholeFileSection();
  ~WholeFileSection();
  WholeFileSection(const WholeFileSection&) = delete;
  WholeFileSection& operator=(const WholeFileSection&) = delete;
};

// Waits until no file is in the span, and keeps any from entering it again:
// the process ends next.
void hold_whole_files_for_the_end();

}  // namespace kedra::host
