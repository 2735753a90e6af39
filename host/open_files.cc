/*
 * Keeps one process-wide list of the files noted open, in the order they were noted, without
 * owning them.
 */
#include "host/open_files.h"

#include <algorithm>
#include <vector>

namespace kedra::host {
namespace {

std::vector<OpenFile*>& open_files() {
  static std::vector<OpenFile*> files;
  return files;
}

}  // namespace

void note_open(OpenFile* file) {
  open_files().push_back(file);
}

void note_closed(OpenFile* file) {
  auto& files = open_files();
  files.erase(std::remove(files.begin(), files.end(), file), files.end());
}

void close_all_open_files() {
  auto& files = open_files();
  while (!files.empty()) {
    OpenFile* file = files.front();
    // Taken off the list before the call, so that a note_closed from within close_at_end finds
    // nothing left to remove.
    files.erase(files.begin());
    file->close_at_end();
  }
}

}  // namespace kedra::host
