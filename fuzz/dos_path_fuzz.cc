// Any bytes as a file name, under a fixed or a fuzzed working directory: the
// name rules give a full DOS form or one of the classes a name can fail with,
// never anything else, and the same as a plain reading of the rules written
// here. A DOS form is a fixed point: given again, under any working
// directory, it passes the rules unchanged.
//
// Input: byte 1 picks the working directory; when it is odd, the directory
// is taken from the input instead, up to its first byte 00h. The rest is
// the name.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos_path.h"

namespace {

using kedra::ErrorClass;
using kedra::host::DosPath;

constexpr std::size_t kMaxPath = 129;

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "dos_path_fuzz: %s\n", what);
  std::abort();
}

constexpr std::string_view kDirectories[] = {
    "/",
    "/work",
    "/home/anna/work",
    "/tmp/kd123456/DATA.SET/sub",
    "/home/Anna/MixedCase",
    "/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p/q/r/s/t/u/v/w/x/y/z/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p/q/r/s/t/"
    "u/v/w/x/y/z/a/b/c/d/e/f/g/h",
    "/srv/0123456/0123456/0123456/0123456/0123456/0123456/0123456/0123456/0123456/0123456/01234",
};

bool forbidden(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte >= 0x7F ||
         std::string_view("*?\"+,:;<=>[]|").find(c) != std::string_view::npos;
}

// A part in DOS form: capitals, no forbidden byte, at most one point, and at
// most eight characters before it (or in all, without one).
bool is_dos_part(std::string_view part) {
  if (part.empty() || part == "." || part == "..") return false;
  std::size_t point = part.find('.');
  if (point != std::string_view::npos && part.find('.', point + 1) != std::string_view::npos) {
    return false;
  }
  if ((point == std::string_view::npos ? part.size() : point) > 8) return false;
  for (char c : part) {
    if (forbidden(c) || c == '\\' || c == '/' || (c >= 'a' && c <= 'z')) return false;
  }
  return true;
}

// The directory's parts already in DOS form: only then is its DOS form one
// that the rules give back unchanged.
bool dos_clean_directory(std::string_view cwd) {
  std::size_t start = 0;
  while (start < cwd.size()) {
    std::size_t end = cwd.find('/', start);
    if (end == std::string_view::npos) end = cwd.size();
    std::string_view piece = cwd.substr(start, end - start);
    std::string upper(piece);
    for (char& c : upper) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (!piece.empty() && !is_dos_part(upper)) return false;
    start = end + 1;
  }
  return true;
}

bool is_name_class(ErrorClass error) {
  switch (error) {
    case ErrorClass::BadFileNameOrNumber:  // the empty name
    case ErrorClass::BadFileName:
    case ErrorClass::DeviceUnavailable:  // another drive
    case ErrorClass::PathNotFound:       // no working directory to start from
      return true;
    default:
      return false;
  }
}

std::string upper(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

std::vector<std::string> pieces(std::string_view text, std::string_view separators) {
  std::vector<std::string> found;
  std::string piece;
  for (char c : text) {
    if (separators.find(c) == std::string_view::npos) {
      piece += c;
    } else if (!piece.empty()) {
      found.push_back(std::move(piece));
      piece.clear();
    }
  }
  if (!piece.empty()) found.push_back(std::move(piece));
  return found;
}

// The name rules read plainly, part as a whole rather than byte by byte: the
// DOS form, or the class of the first fault in the order drive, working
// directory, parts, length.
struct Plain {
  ErrorClass error = ErrorClass::None;
  std::string dos_form;
};

Plain plain_dos_path(std::string_view name, std::string_view cwd) {
  if (name.empty()) return {ErrorClass::BadFileNameOrNumber, {}};
  std::string_view rest = name;
  if (rest.size() >= 2 && rest[1] == ':' && upper(rest.substr(0, 1)) >= "A" &&
      upper(rest.substr(0, 1)) <= "Z") {
    if (upper(rest.substr(0, 1)) != "C") return {ErrorClass::DeviceUnavailable, {}};
    rest.remove_prefix(2);
  }
  std::vector<std::string> host;
  std::vector<std::string> own;
  if (rest.empty() || (rest[0] != '\\' && rest[0] != '/')) {
    if (cwd.empty() || cwd[0] != '/') return {ErrorClass::PathNotFound, {}};
    host = pieces(cwd, "/");
  }
  for (const std::string& piece : pieces(rest, "\\/")) {
    if (piece == ".") continue;
    if (piece == "..") {
      if (!own.empty()) {
        own.pop_back();
      } else if (!host.empty()) {
        host.pop_back();
      } else {
        return {ErrorClass::BadFileName, {}};
      }
      continue;
    }
    for (char c : piece) {
      if (forbidden(c)) return {ErrorClass::BadFileName, {}};
    }
    const std::size_t point = piece.find('.');
    if (point != std::string::npos && piece.find('.', point + 1) != std::string::npos) {
      return {ErrorClass::BadFileName, {}};  // two points
    }
    std::string part = upper(piece);
    if (point == std::string::npos && part.size() > 8) part.insert(8, ".");
    // A point after the ninth character: the point put before the ninth is
    // the first, this one a second.
    if (point != std::string::npos && point > 8) return {ErrorClass::BadFileName, {}};
    own.push_back(part);
  }
  std::string dos = "C:";
  for (const std::string& part : host) dos += "\\" + upper(part);
  for (const std::string& part : own) dos += "\\" + part;
  if (host.empty() && own.empty()) dos += "\\";
  if (dos.size() > kMaxPath) return {ErrorClass::BadFileName, {}};
  return {ErrorClass::None, dos};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string_view cwd = kDirectories[(data[0] >> 1) % std::size(kDirectories)];
  if (data[0] & 1) {
    std::size_t nul = rest.find('\0');
    if (nul == std::string_view::npos) return 0;
    cwd = rest.substr(0, nul);
    rest.remove_prefix(nul + 1);
  }
  const std::string_view name = rest;

  DosPath path;
  const ErrorClass result = kedra::host::make_dos_path(name, cwd, &path);
  const Plain plain = plain_dos_path(name, cwd);
  if (result != plain.error) fault("a class other than the plain reading gives");
  if (result == ErrorClass::None && path.dos_form != plain.dos_form) {
    fault("a DOS form other than the plain reading gives");
  }
  if (result != ErrorClass::None) {
    if (!is_name_class(result)) fault("a class no name fault gives");
    if (!path.dos_form.empty() || !path.parts.empty()) fault("a refused name gave a path");
    return 0;
  }

  const std::string& dos = path.dos_form;
  if (dos.size() < 3 || dos.compare(0, 3, "C:\\") != 0) fault("no C:\\ in front");
  if (dos.size() > kMaxPath) fault("longer than 129 characters");
  for (char c : dos) {
    if (c >= 'a' && c <= 'z') fault("a small letter in the DOS form");
  }
  if (path.host_start.empty() || path.host_start[0] != '/') fault("host start not absolute");
  std::string tail;
  for (const std::string& part : path.parts) {
    if (!is_dos_part(part)) fault("a part that is no DOS name part");
    tail += '\\';
    tail += part;
  }
  if (dos.size() < tail.size() || dos.compare(dos.size() - tail.size(), tail.size(), tail) != 0) {
    fault("the parts are not the end of the DOS form");
  }

  // The rest holds when the parts of the working directory, which are kept as
  // the host names them, are DOS parts already. Then the form is well made,
  // and given again, under any directory, it comes back unchanged.
  if (!dos_clean_directory(path.host_start)) return 0;
  if (dos.find('/') != std::string::npos) fault("a slash in the DOS form");
  if (dos.size() > 3 && dos.back() == '\\') fault("a backslash at the end");
  if (dos.find("\\\\") != std::string::npos) fault("an empty part");
  for (std::string_view other : {std::string_view("/"), cwd, std::string_view("x")}) {
    DosPath again;
    if (kedra::host::make_dos_path(dos, other, &again) != ErrorClass::None) {
      fault("a DOS form refused when given again");
    }
    if (again.dos_form != dos) fault("a DOS form changed when given again");
    if (again.host_start != "/") fault("a DOS form not taken from the root");
  }
  return 0;
}
