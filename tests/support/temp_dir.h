// A fresh directory for a test, removed with everything in it at the end.
// Its name is "kd" and six digits: short enough for a DOS name part, and in
// lower case, so that it is the only entry of its parent that a DOS name in
// capitals can stand for.
#pragma once

#include <sys/stat.h>
#ifdef _WIN32
#include <direct.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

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
    const std::string parent = parent_directory();
    for (int attempt = 0; attempt < 1000; ++attempt) {
      std::string digits = std::to_string(1000000 + (getpid() * 97 + counter()++) % 1000000);
      std::string candidate = parent + "/kd" + digits.substr(1);
      if (make_directory(candidate) == 0) {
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
#ifdef _WIN32
    // Windows removes no read-only file: the attribute goes first.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
      SetFileAttributesA(entry.path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
#endif
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const {
    return path_;
  }
  std::string operator/(std::string_view relative) const {
    return path_ + "/" + std::string(relative);
  }

  // The last part of the path, the directory's own name.
  std::string name() const {
    return path_.substr(path_.rfind('/') + 1);
  }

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
#ifdef _WIN32
  // The user's temporary folder, as Windows names it.
  static std::string parent_directory() {
    char buffer[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof buffer, buffer);
    std::string parent(buffer, length > 0 && length < sizeof buffer ? length : 0);
    while (!parent.empty() && (parent.back() == '\\' || parent.back() == '/')) parent.pop_back();
    return parent.empty() ? "C:" : parent;
  }
  static int make_directory(const std::string& path) {
    return ::_mkdir(path.c_str());
  }
  static int getpid() {
    return ::_getpid();
  }
#else
  static std::string parent_directory() {
    const char* base = std::getenv("TMPDIR");
    return (base != nullptr && base[0] == '/') ? base : "/tmp";
  }
  static int make_directory(const std::string& path) {
    return ::mkdir(path.c_str(), 0700);
  }
#endif
  static int& counter() {
    static int next = 0;
    return next;
  }
  std::string path_;
};

}  // namespace kedra::testing
