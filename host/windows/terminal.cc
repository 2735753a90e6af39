#include "host/windows/terminal.h"

#include <cstdlib>
#include <exception>
#include <string>

#include "host/diagnostics.h"
#include "host/file_report.h"
#include "host/windows/key_event.h"
#include "host/windows/whole_file_section.h"
#include "host/windows/write_all.h"

namespace kedra::host {
namespace {

// What restore_terminal() needs, kept where the console's control handler,
// which runs on a thread of its own, can reach it.
struct SavedModes {
  HANDLE input = INVALID_HANDLE_VALUE;
  DWORD input_mode = 0;
  HANDLE output = INVALID_HANDLE_VALUE;
  DWORD output_mode = 0;
  volatile LONG active = 0;
};
SavedModes saved_modes;
// Set by the control handler when Ctrl-Break is pressed during the run.
HANDLE break_event = nullptr;
std::terminate_handler previous_terminate = nullptr;

// A console, not a file, pipe or device: its handle has a console mode.
bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr &&
         GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode) != 0;
}

BOOL WINAPI on_control(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      // With processed input off the console gives Ctrl-C as a key; the
      // signal comes only from another program (GenerateConsoleCtrlEvent)
      // or a console that sends it anyway, and counts as the key then.
    case CTRL_BREAK_EVENT:
      // Taken by the entry being read, or else by the next one.
      if (break_event != nullptr) SetEvent(break_event);
      return TRUE;
    default:
      // The console closes, the user logs off, the system shuts down: the
      // process ends after this, with the console as it found it, and
      // with no file written in place left half new.
      restore_terminal();
      hold_whole_files_for_the_end();
      return FALSE;
  }
}

void restore_and_terminate() {
  restore_terminal();
  if (previous_terminate != nullptr) previous_terminate();
  std::abort();
}

LONG WINAPI restore_on_crash(EXCEPTION_POINTERS*) {
  restore_terminal();
  return EXCEPTION_CONTINUE_SEARCH;
}

// The console wraps no row itself: the writer does (console_writer.h).
DWORD output_mode_for(DWORD mode) {
  return (mode | ENABLE_PROCESSED_OUTPUT) & ~static_cast<DWORD>(ENABLE_WRAP_AT_EOL_OUTPUT);
}

}  // namespace

void restore_terminal() {
  if (InterlockedExchange(&saved_modes.active, 0) == 0) return;
  if (saved_modes.input != INVALID_HANDLE_VALUE) {
    SetConsoleMode(saved_modes.input, saved_modes.input_mode);
  }
  if (saved_modes.output != INVALID_HANDLE_VALUE) {
    SetConsoleMode(saved_modes.output, saved_modes.output_mode);
  }
}

TerminalIo::TerminalIo(Use use)
    : input_(GetStdHandle(STD_INPUT_HANDLE)),
      output_(GetStdHandle(STD_OUTPUT_HANDLE)),
      input_redirected_(!is_console(input_)),
      output_redirected_(!is_console(output_)) {
  // Ctrl-C and Ctrl-Break never end the process: an entry takes them as its
  // break, and a program that reads no entry ignores them.
  const bool reads_keys = use == Use::Entries && !input_redirected_;
  if (use == Use::Entries) break_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(on_control, TRUE);

  // The console that shows the texts: the console output, or the console
  // itself for the entries when the output is redirected.
  HANDLE screen = output_redirected_ ? INVALID_HANDLE_VALUE : output_;
  if (reads_keys && output_redirected_) {
    echo_ = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
    screen = echo_;
  }
  if (screen != INVALID_HANDLE_VALUE) {
    writer_ = ConsoleWriter(screen);
    columns_ = writer_.columns();
  }

  // The modes are saved before any is changed, and put back on every way
  // out: the end of the run, an uncaught exception, a crash, the console's
  // closing.
  DWORD input_mode = 0;
  if (reads_keys && GetConsoleMode(input_, &input_mode)) {
    saved_modes.input = input_;
    saved_modes.input_mode = input_mode;
  }
  DWORD output_mode = 0;
  if (screen != INVALID_HANDLE_VALUE && GetConsoleMode(screen, &output_mode)) {
    saved_modes.output = screen;
    saved_modes.output_mode = output_mode;
  }
  if (saved_modes.input == INVALID_HANDLE_VALUE && saved_modes.output == INVALID_HANDLE_VALUE) {
    return;
  }
  previous_terminate = std::set_terminate(restore_and_terminate);
  SetUnhandledExceptionFilter(restore_on_crash);
  static const bool restored_at_exit = std::atexit(restore_terminal) == 0;
  (void)restored_at_exit;
  InterlockedExchange(&saved_modes.active, 1);

  // Keys as they are pressed: no line editing, no echo, Ctrl-C as a key;
  // a change of the console's size is asked for, the mouse is not.
  if (saved_modes.input != INVALID_HANDLE_VALUE) {
    SetConsoleMode(input_,
                   (input_mode & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT |
                                                     ENABLE_ECHO_INPUT | ENABLE_MOUSE_INPUT)) |
                       ENABLE_WINDOW_INPUT);
  }
  if (saved_modes.output != INVALID_HANDLE_VALUE) {
    SetConsoleMode(screen, output_mode_for(output_mode));
  }
}

TerminalIo::~TerminalIo() {
  restore_terminal();
  if (echo_ != INVALID_HANDLE_VALUE) CloseHandle(echo_);
  // The handler goes before the event it sets.
  SetConsoleCtrlHandler(on_control, FALSE);
  HANDLE event = InterlockedExchangePointer(&break_event, nullptr);
  if (event != nullptr) CloseHandle(event);
}

namespace {

// A refused console write stops nothing: the run goes on as it would, and
// standard error says at the end, once, that console output was lost.
void tell_if_lost(const char* where, DWORD error) {
  static bool lost = false;
  if (error == ERROR_SUCCESS || lost) return;
  lost = true;
  tell(std::string("console output was lost: ") + where + ": " + host_error_words(error));
}

}  // namespace

void TerminalIo::write_output(std::string_view bytes) {
  if (output_redirected_) {
    tell_if_lost("standard output", write_all(output_, bytes));
  } else {
    writer_.write(bytes);
    tell_if_lost("standard output", writer_.first_refusal());
  }
}

void TerminalIo::write_echo(std::string_view bytes) {
  if (echo_ == INVALID_HANDLE_VALUE) return;
  writer_.write(bytes);
  tell_if_lost("console", writer_.first_refusal());
}

std::optional<Key> TerminalIo::read_key() {
  return input_redirected_ ? read_redirected_key() : read_console_key();
}

std::optional<Key> TerminalIo::read_redirected_key() {
  for (;;) {
    if (std::optional<Key> key = decoder_.next(KeyDecoder::Clock::now())) return key;
    if (input_ended_) return std::nullopt;
    char bytes[512];
    DWORD got = 0;
    // The end of a file is a read of nothing, the end of a pipe a broken
    // pipe; any other failure ends the keyboard input as well.
    if (!ReadFile(input_, bytes, sizeof bytes, &got, nullptr) || got == 0) {
      input_ended_ = true;
      continue;
    }
    decoder_.feed(std::string_view(bytes, got), KeyDecoder::Clock::now());
  }
}

std::optional<Key> TerminalIo::read_console_key() {
  if (repeats_ > 0) {
    --repeats_;
    return repeated_;
  }
  for (;;) {
    HANDLE waits[] = {input_, break_event};
    const DWORD count = break_event != nullptr ? 2 : 1;
    const DWORD ready = WaitForMultipleObjects(count, waits, FALSE, INFINITE);
    if (ready == WAIT_OBJECT_0 + 1) {
      ResetEvent(break_event);
      return Key{KeyKind::Break};
    }
    if (ready != WAIT_OBJECT_0) return std::nullopt;
    INPUT_RECORD record;
    DWORD got = 0;
    if (!ReadConsoleInputA(input_, &record, 1, &got)) return std::nullopt;
    if (got == 0) continue;
    if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
      const std::size_t now = writer_.columns();
      if (now == columns_) continue;
      columns_ = now;
      return Key{KeyKind::Resized};
    }
    if (record.EventType != KEY_EVENT) continue;
    const std::optional<Key> key = key_of_event(record.Event.KeyEvent);
    if (!key) continue;
    const WORD repeat = record.Event.KeyEvent.wRepeatCount;
    if (repeat > 1) {
      repeated_ = *key;
      repeats_ = repeat - 1u;
    }
    return key;
  }
}

void TerminalIo::discard_type_ahead() {
  if (input_redirected_) return;
  FlushConsoleInputBuffer(input_);
  repeats_ = 0;
  if (break_event != nullptr) ResetEvent(break_event);
}

void TerminalIo::pause() {
  Sleep(500);
}

void TerminalIo::wait_for_key() {
  if (input_redirected_) return;
  // Ctrl-C may end the wait as well: processed input is off for it, for
  // the wait alone where no entry took the keys.
  if (saved_modes.active == 0 || saved_modes.input == INVALID_HANDLE_VALUE) {
    DWORD mode = 0;
    GetConsoleMode(input_, &mode);
    SetConsoleMode(input_, mode & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT |
                                                      ENABLE_ECHO_INPUT));
    read_console_key();
    SetConsoleMode(input_, mode);
    return;
  }
  read_console_key();
}

}  // namespace kedra::host
