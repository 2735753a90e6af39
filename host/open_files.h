// Every file the programs hold open is known here, so that the end of a run
// can close each one with its data written, whichever way the run ends.
#pragma once

namespace kedra::host {

class OpenFile {
 public:
  virtual ~OpenFile() = default;
  // Closes the file, writing out whatever is still held back for it.
  virtual void close_at_end() = 0;
};

void note_open(OpenFile* file);
void note_closed(OpenFile* file);
// Closes every file still open, in the order they were opened.
void close_all_open_files();

}  // namespace kedra::host
