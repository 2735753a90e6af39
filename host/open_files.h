// Every file the programs hold open is known here, so that the end of a run
// can close each one, whichever way the run ends: a listing is closed, a
// names file not written to its end is dropped. A run that ends normally has
// closed every file already; only a run cut short by an untrapped failure
// leaves one for the end to close.
//
// The host's file objects note themselves, listings and names files alike,
// and nothing else does: they own the descriptors and handles that the end
// must close, and the end is reached from places that hold no file system.
#pragma once

namespace kedra::host {

class OpenFile {
 public:
  virtual ~OpenFile() = default;
  // Closes the file at the end of a run.
  virtual void close_at_end() = 0;
};

void note_open(OpenFile* file);
void note_closed(OpenFile* file);
// Closes every file still open, in the order they were opened.
void close_all_open_files();

}  // namespace kedra::host
