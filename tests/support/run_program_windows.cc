// The Windows twin of run_program.cc: the program is started with
// CreateProcessA, its own environment block and working directory, and its
// standard handles are pipes (or NUL for no input).
#include <windows.h>

#include <cstdlib>
#include <thread>

#include "support/run_program.h"

namespace kedra::testing {
namespace {

// Reads a pipe to its end.
void drain(HANDLE pipe, std::string* into) {
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) into->append(buffer, got);
}

void feed(HANDLE pipe, const std::string& bytes) {
  std::string_view rest = bytes;
  DWORD wrote = 0;
  while (!rest.empty() &&
         WriteFile(pipe, rest.data(), static_cast<DWORD>(rest.size()), &wrote, nullptr)) {
    rest.remove_prefix(wrote);
  }
  CloseHandle(pipe);
}

// A pipe whose end for the child is inherited and whose end for the test is
// not.
bool make_pipe(HANDLE* read_end, HANDLE* write_end, bool child_reads) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  if (!CreatePipe(read_end, write_end, &inherit, 0)) return false;
  SetHandleInformation(child_reads ? *write_end : *read_end, HANDLE_FLAG_INHERIT, 0);
  return true;
}

// The environment block: the strings in their order, each ended by a NUL,
// and one NUL more; an empty block is two.
std::string environment_block(const std::vector<std::string>& strings) {
  std::string block;
  for (const std::string& s : strings) {
    block += s;
    block.push_back('\0');
  }
  if (strings.empty()) block.push_back('\0');
  block.push_back('\0');
  return block;
}

// One argument as the C run-time's parser reads it back: in quotes, so that
// an empty one or one with blanks stays one; a quote, and the backslashes
// before a quote or the closing one, escaped by a backslash each.
std::string quoted(const std::string& argument) {
  std::string text = "\"";
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    text.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    text += c;
  }
  text.append(2 * backslashes, '\\');
  return text + "\"";
}

}  // namespace

std::string built_program(const std::string& name) {
  const char* dir = std::getenv("KEDRA_BIN_DIR");
  return std::string(dir ? dir : ".") + "\\" + name + ".exe";
}

// Wine runs the test and the programs alike: none is put in front.
std::string program_emulator() {
  return "";
}

ProgramRun run_program(const std::string& path, const ProgramInput& input) {
  ProgramRun run;
  HANDLE in_read = nullptr, in_write = nullptr, out_read, out_write, err_read, err_write;
  if (!make_pipe(&out_read, &out_write, false) || !make_pipe(&err_read, &err_write, false)) {
    return run;
  }
  if (input.no_input) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    in_read = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                          OPEN_EXISTING, 0, nullptr);
  } else if (!make_pipe(&in_read, &in_write, true)) {
    return run;
  }

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in_read;
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  std::string command = "\"" + path + "\"";
  for (const std::string& argument : input.arguments) command += " " + quoted(argument);
  std::string environment = environment_block(input.environment);
  PROCESS_INFORMATION process{};
  const bool started =
      CreateProcessA(path.c_str(), command.data(), nullptr, nullptr, TRUE, 0, environment.data(),
                     input.working_directory.empty() ? nullptr : input.working_directory.c_str(),
                     &startup, &process) != 0;
  CloseHandle(in_read);
  CloseHandle(out_write);
  CloseHandle(err_write);
  if (!started) {
    if (in_write != nullptr) CloseHandle(in_write);
    CloseHandle(out_read);
    CloseHandle(err_read);
    run.exit_status = kSetupFailed;
    return run;
  }
  CloseHandle(process.hThread);

  if (input.output_reader_gone) {
    CloseHandle(out_read);
    out_read = nullptr;
  }
  std::thread output;
  if (out_read != nullptr) output = std::thread(drain, out_read, &run.output);
  std::thread errors(drain, err_read, &run.errors);
  std::thread feeder;
  if (in_write != nullptr) feeder = std::thread(feed, in_write, input.standard_input);
  const DWORD waited =
      WaitForSingleObject(process.hProcess, static_cast<DWORD>(input.deadline.count()));
  if (waited != WAIT_OBJECT_0) {
    run.timed_out = true;
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  DWORD status = 0;
  if (!run.timed_out && GetExitCodeProcess(process.hProcess, &status)) {
    run.exit_status = static_cast<int>(status);
  }
  CloseHandle(process.hProcess);
  if (output.joinable()) output.join();
  errors.join();
  if (feeder.joinable()) feeder.join();
  if (out_read != nullptr) CloseHandle(out_read);
  CloseHandle(err_read);
  return run;
}

}  // namespace kedra::testing
