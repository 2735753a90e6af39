/*
 * Keeps one report for the whole process, which each note overwrites in part and readers see by
 * reference.
 */
#include "host/file_report.h"

#include <utility>

namespace kedra::host {
namespace {

FileReport& report() {
  static FileReport state;
  return state;
}

}  // namespace

// Both fields must be emptied here, since noting a new path leaves an older reason standing.
void start_file_report() {
  report() = {};
}

void note_host_path(std::string path) {
  report().host_path = std::move(path);
}

void note_reason(std::string reason) {
  report().reason = std::move(reason);
}

void note_host_error(unsigned long error_number) {
  note_reason(host_error_words(error_number));
}

const FileReport& file_report() {
  return report();
}

}  // namespace kedra::host
