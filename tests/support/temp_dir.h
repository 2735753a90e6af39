// A fresh directory for a test, removed with everything in it at the end.
// Its name is "kd" and six digits: short enough for a DOS name part, and in
// lower case, so that it is the only entry of its parent that a DOS name in
// capitals can stand for.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kedra::testing {

class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string parent = (base != nullptr && base[0] == '/') ? base : "/tmp";
    for (int attempt = 0; attempt < 1000; ++attempt) {
      std::string digits = std::to_string(1000000 + (getpid() * 97 + counter()++) % 1000000);
      std::string candidate = parent + "/kd" + digits.substr(1);
      if (::mkdir(candidate.c_str(), 0700) == 0) {
        path_ = candidate;
        return;
      }
    }
    throw std::runtime_error("no temporary directory");
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view relative) const {
    return path_ + "/" + std::string(relative);
  }

  // The last part of the path, the directory's own name.
  std::string name() const { return path_.substr(path_.rfind('/') + 1); }

  // Writes `content` to the file `relative`, directories on the way made.
  std::string write(std::string_view relative, std::string_view content) const {
    std::string full = *this / relative;
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return full;
  }
  std::string make_dir(std::string_view relative) const {
    std::string full = *this / relative;
    std::filesystem::create_directories(full);
    return full;
  }
  // The content of the file `relative`, read whole.
  std::string read(std::string_view relative) const {
    std::ifstream in(*this / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  static int& counter() {
    static int next = 0;
    return next;
  }
  std::string path_;
};

}  // namespace kedra::testing
