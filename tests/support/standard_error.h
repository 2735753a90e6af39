// What a test expects a program to say on standard error, written once for
// every host: "%P" stands for the working directory as the host names it.
// A POSIX host's lines are compared byte for byte. On Windows standard
// error ends its lines with CR LF, and a reason that the host gives for a
// file is in its own words (FormatMessage), so a line that names a host
// path is compared up to the path and from the context after the reason
// (" (TEMPFILE is ...)"); the Windows tests check those words themselves.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace kedra::testing {

inline std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(at, end - at));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    at = end + 1;
  }
  return lines;
}

inline void expect_standard_error(const std::string& actual, std::string expected,
                                  const std::string& host_directory) {
#ifdef _WIN32
  (void)host_directory;
  const std::vector<std::string> got = lines_of(actual);
  const std::vector<std::string> wanted = lines_of(expected);
  ASSERT_EQ(got.size(), wanted.size()) << actual;
  for (std::size_t i = 0; i < got.size(); ++i) {
    const std::size_t path = wanted[i].find("%P");
    if (path == std::string::npos) {
      EXPECT_EQ(got[i], wanted[i]);
      continue;
    }
    EXPECT_EQ(got[i].substr(0, path), wanted[i].substr(0, path)) << got[i];
    const std::size_t context = wanted[i].rfind(" (");
    if (context != std::string::npos && context > path) {
      const std::string tail = wanted[i].substr(context);
      EXPECT_TRUE(got[i].ends_with(tail)) << got[i] << " does not end with " << tail;
    }
  }
#else
  for (std::size_t at = expected.find("%P"); at != std::string::npos;
       at = expected.find("%P", at)) {
    expected.replace(at, 2, host_directory);
    at += host_directory.size();
  }
  EXPECT_EQ(actual, expected);
#endif
}

}  // namespace kedra::testing
