#include "host/posix/dialogue_devices.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/diagnostics.h"
#include "host/posix/write_all.h"

namespace kedra::host {

// A refused console write stops nothing: the run goes on as it would, and
// standard error says at the end, once, that console output was lost.
void write_to_console(int fd, std::string_view bytes) {
  static bool lost = false;
  const int error = write_to_end(fd, bytes);
  if (error == 0 || lost) return;
  lost = true;
  tell(std::string("console output was lost: ") +
       (fd == STDOUT_FILENO ? "standard output" : "terminal") + ": " + std::strerror(error));
}

// Whether the characters of the user's locale are UTF-8; the program's own
// locale stays "C". The codeset is read from the locale's name where it has
// one ("de_DE.UTF-8", "C.utf8"): a statically linked program cannot load
// the locale itself, and the name is what the terminal was set up with.
bool locale_is_utf8() {
  const char* name = nullptr;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    name = std::getenv(variable);
    if (name != nullptr && *name != '\0') break;
  }
  if (name != nullptr) {
    const std::string_view full(name);
    const std::size_t point = full.find('.');
    if (point != std::string_view::npos) {
      std::string codeset;
      for (char c : full.substr(point + 1, full.find('@') - point - 1)) {
        if (c != '-')
          codeset.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
      }
      return codeset == "utf8";
    }
  }
  const locale_t user = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (user == static_cast<locale_t>(nullptr)) return false;
  const bool utf8 = std::strcmp(::nl_langinfo_l(CODESET, user), "UTF-8") == 0;
  ::freelocale(user);
  return utf8;
}

// Where the dialogue is shown beside a redirected output: the controlling
// terminal, or, for a program without one (setsid), the terminal that
// standard input is.
int open_echo_terminal() {
  const int tty = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (tty >= 0) return tty;
  const char* own = ::ttyname(STDIN_FILENO);
  return own != nullptr ? ::open(own, O_WRONLY | O_NOCTTY | O_CLOEXEC) : -1;
}

bool terminal_rewraps() {
  for (const char* variable :
       {"TMUX", "VTE_VERSION", "KITTY_WINDOW_ID", "KONSOLE_VERSION", "WT_SESSION"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

std::size_t rows_of(int fd) {
  winsize size{};
  if (fd < 0 || ::ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_row;
}

bool terminal_is_dumb() {
  const char* term = std::getenv("TERM");
  return term != nullptr && std::string_view(term) == "dumb";
}

std::size_t columns_of(int fd) {
  winsize size{};
  if (fd < 0 || ::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
  return size.ws_col;
}

}  // namespace kedra::host
