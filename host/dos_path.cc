#include "host/dos_path.h"

#include <algorithm>

#include "host/file_report.h"

namespace kedra::host {
namespace {

// The longest full path, drive and working directory included.
constexpr std::size_t kMaxPathLength = 129;
// A part without a point gets one before its ninth character.
constexpr std::size_t kBaseNameLength = 8;

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_forbidden_in_name(char c) {
  auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20 || byte >= 0x7F) return true;
  switch (c) {
    case '*':
    case '?':
    case '"':
    case '+':
    case ',':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '[':
    case ']':
    case '|':
      return true;
    default:
      return false;
  }
}

// Notes that `c` may not stand in a name: as itself where it shows, by its
// code otherwise.
void note_forbidden(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte > 0x20 && byte < 0x7F) {
    note_reason(std::string("the character ") + c + " may not stand in a file name");
    return;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  note_reason(std::string("the byte ") + kHex[byte >> 4] + kHex[byte & 15] +
              "h may not stand in a file name");
}

// One part that the name itself gives, in DOS form: capitals, and the point
// before a ninth character when the part has none by then.
ErrorClass shape_part(std::string_view raw, std::string* part) {
  part->clear();
  bool has_point = false;
  for (char c : raw) {
    if (is_forbidden_in_name(c)) {
      note_forbidden(c);
      return ErrorClass::BadFileName;
    }
    if (c == '.') {
      if (has_point) {
        note_reason("the part " + std::string(raw) + " holds more than one point");
        return ErrorClass::BadFileName;
      }
      has_point = true;
    } else if (!has_point && part->size() == kBaseNameLength) {
      part->push_back('.');
      has_point = true;
    }
    part->push_back(to_capital(c));
  }
  return ErrorClass::None;
}

// The pieces of `text` between separators; empty pieces are left out, as the
// host leaves them out.
template <class IsSeparator>
std::vector<std::string_view> split(std::string_view text, IsSeparator is_sep) {
  std::vector<std::string_view> pieces;
  // As many as there are separators, and one, at the most: room made once.
  pieces.reserve(static_cast<std::size_t>(std::count_if(text.begin(), text.end(), is_sep)) + 1);
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || is_sep(text[i])) {
      if (i > start) pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return pieces;
}

}  // namespace

char to_capital(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string in_capitals(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = to_capital(c);
  return result;
}

char drive_of(std::string_view name, std::string_view* rest) {
  *rest = name;
  if (name.size() < 2 || name[1] != ':' || !is_ascii_letter(name[0])) return 0;
  rest->remove_prefix(2);
  return to_capital(name[0]);
}

bool starts_at_root(std::string_view rest) {
  return !rest.empty() && is_separator(rest.front());
}

ErrorClass make_dos_path_on(char drive, std::string_view rest, const HostDirectory& start,
                            DosPath* path) {
  // The current directory's parts keep their host names; those that the
  // name gives are in DOS form. ".." may take away parts of either kind.
  std::vector<std::string_view> host_parts;
  if (!starts_at_root(rest)) {
    if (!start.known) {
      note_reason("the current directory cannot be found; it may have been removed");
      return ErrorClass::PathNotFound;
    }
    host_parts = split(start.directory, [&](char c) { return c == start.separator; });
  }

  const std::vector<std::string_view> pieces = split(rest, is_separator);
  std::vector<std::string> own_parts;
  own_parts.reserve(pieces.size());
  for (std::string_view piece : pieces) {
    if (piece == ".") continue;
    if (piece == "..") {
      if (!own_parts.empty()) {
        own_parts.pop_back();
      } else if (!host_parts.empty()) {
        host_parts.pop_back();
      } else {
        note_reason("it leads above the root directory");
        return ErrorClass::BadFileName;
      }
      continue;
    }
    std::string part;
    if (ErrorClass fault = shape_part(piece, &part); fault != ErrorClass::None) return fault;
    own_parts.push_back(std::move(part));
  }

  std::string dos_form{drive, ':'};
  dos_form.reserve(kMaxPathLength + 1);
  std::string host_start(start.root);
  host_start.reserve(start.root.size() + start.directory.size());
  for (std::string_view part : host_parts) {
    dos_form += '\\';
    for (char c : part) dos_form += to_capital(c);
    if (host_start.size() > start.root.size()) host_start += start.separator;
    host_start += part;
  }
  for (const std::string& part : own_parts) {
    dos_form += '\\';
    dos_form += part;
  }
  if (host_parts.empty() && own_parts.empty()) dos_form += '\\';
  if (dos_form.size() > kMaxPathLength) {
    note_reason("its full name " + dos_form + " is " + std::to_string(dos_form.size()) +
                " characters long, the current directory counted; a name may have " +
                std::to_string(kMaxPathLength) + " at most");
    return ErrorClass::BadFileName;
  }

  path->dos_form = std::move(dos_form);
  path->host_start = std::move(host_start);
  path->parts = std::move(own_parts);
  return ErrorClass::None;
}

ErrorClass make_dos_path(std::string_view name, std::string_view host_cwd, DosPath* path) {
  if (name.empty()) {
    note_reason("the name is empty");
    return ErrorClass::BadFileNameOrNumber;
  }
  std::string_view rest;
  // One drive only: C:, whose root is the host's root.
  const char drive = drive_of(name, &rest);
  if (drive != 0 && drive != 'C') {
    note_reason(std::string("there is no drive ") + drive + ": here; the one drive is C:, " +
                "whose root is the root directory /");
    return ErrorClass::DeviceUnavailable;
  }
  const bool known = !host_cwd.empty() && host_cwd.front() == '/';
  return make_dos_path_on('C', rest, HostDirectory{"/", host_cwd, '/', known}, path);
}

}  // namespace kedra::host
