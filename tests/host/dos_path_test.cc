// The name rules: what a user types, made into a full DOS path or refused.
#include "host/dos_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/file_report.h"
#include "support/error_number.h"

namespace kedra::host {
namespace {

// The DOS form, or "!" and the class of the fault.
std::string dos_form(std::string_view name, std::string_view cwd = "/home/anna/work") {
  DosPath path;
  ErrorClass fault = make_dos_path(name, cwd, &path);
  if (fault != ErrorClass::None) return "!" + std::to_string(error_number(fault));
  return path.dos_form;
}

struct NameCase {
  std::string name;
  std::string expected;
};

TEST(DosPath, NamesBecomeFullPathsInCapitals) {
  const std::vector<NameCase> cases = {
      {"list.txt", "C:\\HOME\\ANNA\\WORK\\LIST.TXT"},
      {"LiSt.TxT", "C:\\HOME\\ANNA\\WORK\\LIST.TXT"},
      {"c:list.txt", "C:\\HOME\\ANNA\\WORK\\LIST.TXT"},
      {"C:\\data\\list.txt", "C:\\DATA\\LIST.TXT"},
      {"c:/data/list.txt", "C:\\DATA\\LIST.TXT"},
      {"\\data/sub\\list", "C:\\DATA\\SUB\\LIST"},
      {"sub/list", "C:\\HOME\\ANNA\\WORK\\SUB\\LIST"},
      {".\\a\\.\\b", "C:\\HOME\\ANNA\\WORK\\A\\B"},
      {"a\\..\\b", "C:\\HOME\\ANNA\\WORK\\B"},
      {"..\\x", "C:\\HOME\\ANNA\\X"},
      {"..\\..\\..\\x", "C:\\X"},
      {"a\\..\\..\\x", "C:\\HOME\\ANNA\\X"},
      {"C:", "C:\\HOME\\ANNA\\WORK"},
      {"C:\\", "C:\\"},
      {"a\\\\b\\", "C:\\HOME\\ANNA\\WORK\\A\\B"},  // empty parts are left out
      {"a b", "C:\\HOME\\ANNA\\WORK\\A B"},
      {".profile", "C:\\HOME\\ANNA\\WORK\\.PROFILE"},
      // The ninth character of a part without a point.
      {"abcdefgh", "C:\\HOME\\ANNA\\WORK\\ABCDEFGH"},
      {"abcdefghi", "C:\\HOME\\ANNA\\WORK\\ABCDEFGH.I"},
      {"abcdefghij", "C:\\HOME\\ANNA\\WORK\\ABCDEFGH.IJ"},
      {"abcdefgh.txt", "C:\\HOME\\ANNA\\WORK\\ABCDEFGH.TXT"},
      {"abcdefghijkl\\x", "C:\\HOME\\ANNA\\WORK\\ABCDEFGH.IJKL\\X"},
      {"abcdefghij.txt", "!64"},  // the point after the ninth is a second one
      {"a.b.c", "!64"},
      {"a..b", "!64"},
      {"...", "!64"},
      // Above the root.
      {"\\..\\x", "!64"},
      {"..\\..\\..\\..\\x", "!64"},
      {"C:\\a\\..\\..", "!64"},
      // Drives.
      {"D:X", "!68"},
      {"d:\\x", "!68"},
      {"A:LIST", "!68"},
      {"1:X", "!64"},
      {"ab:c", "!64"},
      {"", "!52"},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(dos_form(c.name), c.expected) << "name: " << c.name;
  }
}

TEST(DosPath, EveryForbiddenByteIsRefused) {
  std::string forbidden = "*?\"+,:;<=>[]|";
  for (int byte = 0x01; byte < 0x20; ++byte) forbidden.push_back(static_cast<char>(byte));
  for (int byte = 0x7F; byte <= 0xFF; ++byte) forbidden.push_back(static_cast<char>(byte));
  for (char c : forbidden) {
    std::string name = std::string("ab") + c + "d.txt";
    EXPECT_EQ(dos_form(name), "!64") << "byte " << int(static_cast<unsigned char>(c));
    EXPECT_EQ(dos_form("dir\\" + name + "\\x"), "!64");
  }
  std::string nul_name("a\0b", 3);
  EXPECT_EQ(dos_form(nul_name), "!64");
  // Everything else from 20h to 7Eh is allowed.
  for (int byte = 0x20; byte < 0x7F; ++byte) {
    char c = static_cast<char>(byte);
    if (forbidden.find(c) != std::string::npos || c == '.' || c == '\\' || c == '/') continue;
    EXPECT_NE(dos_form(std::string("a") + c + "b").front(), '!') << "byte " << byte;
  }
}

TEST(DosPath, WorkingDirectoryCountsTowardTheLimitButIsNotChecked) {
  // C:\ and 120 characters of directory and a point: 124 characters before the name.
  const std::string cwd = "/" + std::string(120, 'd');
  EXPECT_EQ(dos_form("A.TXT", cwd).size(), 129u);
  EXPECT_EQ(dos_form("AB.TXT", cwd), "!64");
  // The point before a ninth character counts too.
  EXPECT_EQ(dos_form("abcd", cwd).size(), 128u);
  EXPECT_EQ(dos_form("abcdefghi", cwd.substr(0, 116)).size(), 129u);
  EXPECT_EQ(dos_form("abcdefghij", cwd.substr(0, 116)), "!64");
  // A name from the root does not get the working directory in front.
  EXPECT_EQ(dos_form("\\AB.TXT", cwd), "C:\\AB.TXT");

  // The working directory's own parts are taken as the host has them.
  EXPECT_EQ(dos_form("x", "/srv/very+long_directory.a.b"), "C:\\SRV\\VERY+LONG_DIRECTORY.A.B\\X");
  EXPECT_EQ(dos_form("x", "/"), "C:\\X");
  // Without a working directory, a relative name has nowhere to start.
  EXPECT_EQ(dos_form("x", ""), "!76");
  EXPECT_EQ(dos_form("\\x", ""), "C:\\X");
}

TEST(DosPath, HostStartKeepsTheWorkingDirectoryAsTheHostHasIt) {
  DosPath path;
  ASSERT_EQ(make_dos_path("..\\Sub\\list.txt", "/Home/Anna/Work", &path), ErrorClass::None);
  EXPECT_EQ(path.dos_form, "C:\\HOME\\ANNA\\SUB\\LIST.TXT");
  EXPECT_EQ(path.host_start, "/Home/Anna");
  EXPECT_EQ(path.parts, (std::vector<std::string>{"SUB", "LIST.TXT"}));

  ASSERT_EQ(make_dos_path("c:\\tmp\\x", "/Home", &path), ErrorClass::None);
  EXPECT_EQ(path.host_start, "/");
  EXPECT_EQ(path.parts, (std::vector<std::string>{"TMP", "X"}));

  ASSERT_EQ(make_dos_path("..\\..", "/Home/Anna", &path), ErrorClass::None);
  EXPECT_EQ(path.dos_form, "C:\\");
  EXPECT_EQ(path.host_start, "/");
  EXPECT_TRUE(path.parts.empty());
}

// The same rules on a host with drives of its own: any drive letter, and a
// current directory that the host names with backslashes.
TEST(DosPath, OnADriveWithItsOwnCurrentDirectory) {
  struct Case {
    std::string rest;  // the name less its drive
    std::string dos_form;
    std::string host_start;
    std::vector<std::string> parts;
  };
  const HostDirectory start{"D:\\", "Users\\Anna", '\\', true};
  const std::vector<Case> cases = {
      {"list.txt", "D:\\USERS\\ANNA\\LIST.TXT", "D:\\Users\\Anna", {"LIST.TXT"}},
      {"..\\x", "D:\\USERS\\X", "D:\\Users", {"X"}},
      {"..\\..\\x", "D:\\X", "D:\\", {"X"}},
      {"\\data\\list", "D:\\DATA\\LIST", "D:\\", {"DATA", "LIST"}},
      {"", "D:\\USERS\\ANNA", "D:\\Users\\Anna", {}},
      {"\\", "D:\\", "D:\\", {}},
  };
  for (const Case& c : cases) {
    DosPath path;
    ASSERT_EQ(make_dos_path_on('D', c.rest, start, &path), ErrorClass::None) << c.rest;
    EXPECT_EQ(path.dos_form, c.dos_form) << c.rest;
    EXPECT_EQ(path.host_start, c.host_start) << c.rest;
    EXPECT_EQ(path.parts, c.parts) << c.rest;
  }
  DosPath path;
  EXPECT_EQ(make_dos_path_on('D', "..\\..\\..\\x", start, &path), ErrorClass::BadFileName);
  // A drive whose current directory the host cannot give: only names from
  // its root.
  const HostDirectory unknown{"E:\\", "", '\\', false};
  EXPECT_EQ(make_dos_path_on('E', "x", unknown, &path), ErrorClass::PathNotFound);
  ASSERT_EQ(make_dos_path_on('E', "\\x", unknown, &path), ErrorClass::None);
  EXPECT_EQ(path.dos_form, "E:\\X");

  std::string_view rest;
  EXPECT_EQ(drive_of("d:list", &rest), 'D');
  EXPECT_EQ(rest, "list");
  EXPECT_EQ(drive_of("list", &rest), 0);
  EXPECT_EQ(rest, "list");
  EXPECT_EQ(drive_of("1:x", &rest), 0);
}

// What a refused name is told with: what is wrong with the name itself.
TEST(DosPath, ARefusedNameSaysWhatIsWrongWithIt) {
  const std::string deep = "/" + std::string(120, 'd');
  const std::vector<NameCase> cases = {
      {"", "the name is empty"},
      {"D:LIST",
       "there is no drive D: here; the one drive is C:, whose root is the root "
       "directory /"},
      {"li*t", "the character * may not stand in a file name"},
      {"li\x01t", "the byte 01h may not stand in a file name"},
      {"n\xE9ws", "the byte E9h may not stand in a file name"},
      {"sub\\a.b.c", "the part a.b.c holds more than one point"},
      {"..\\..\\..\\..\\x", "it leads above the root directory"},
      {"STATIONS",
       "its full name C:\\" + std::string(120, 'D') +
           "\\STATIONS is 132 characters long, the current directory counted; a name may have "
           "129 at most"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    start_file_report();
    DosPath path;
    EXPECT_NE(make_dos_path(c.name, c.name == "STATIONS" ? deep : "/home/anna/work", &path),
              ErrorClass::None);
    EXPECT_EQ(file_report().reason, c.expected);
    EXPECT_EQ(file_report().host_path, "");
  }
  start_file_report();
  DosPath path;
  EXPECT_EQ(make_dos_path("C:\\LIST", "", &path), ErrorClass::None);
  EXPECT_EQ(make_dos_path("LIST", "", &path), ErrorClass::PathNotFound);
  EXPECT_EQ(file_report().reason,
            "the current directory cannot be found; it may have been removed");
}

}  // namespace
}  // namespace kedra::host
