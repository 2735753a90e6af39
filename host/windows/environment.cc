// The process environment on Windows: the strings of its environment block
// in their stored order, the hidden "=C:=C:\DIR" strings of the drives'
// current directories among them.
#include "host/environment.h"

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace kedra::host {

const char* const* environment_strings() {
  static std::vector<std::string> strings;
  static std::vector<const char*> pointers;
  if (pointers.empty()) {
    if (char* block = GetEnvironmentStringsA()) {
      for (const char* at = block; *at != '\0'; at += std::strlen(at) + 1) strings.emplace_back(at);
      FreeEnvironmentStringsA(block);
    }
    for (const std::string& s : strings) pointers.push_back(s.c_str());
    pointers.push_back(nullptr);
  }
  return pointers.data();
}

}  // namespace kedra::host
