#include "support/run_program.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace kedra::testing {
namespace {

void set_nonblocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Reads what is there; false once the pipe has closed.
bool drain(int fd, std::string& into) {
  char buffer[4096];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      into.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0) {
      return false;
    } else {
      return errno == EAGAIN || errno == EINTR;
    }
  }
}

// Fills a pipe that takes no more than a page; the bytes put in.
std::size_t fill_pipe(int fd) {
  fcntl(fd, F_SETPIPE_SZ, 4096);
  const std::string filler(4096, '#');
  std::size_t put = 0;
  for (ssize_t wrote; (wrote = write(fd, filler.data(), filler.size())) > 0;)
    put += static_cast<std::size_t>(wrote);
  return put;
}

// Whether the process waits in the kernel (or is gone), from its state.
bool waits_or_ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  const std::size_t name_end = text.rfind(')');
  if (name_end == std::string::npos || name_end + 2 >= text.size()) return true;
  const char state = text[name_end + 2];
  return state == 'S' || state == 'Z' || state == 'X';
}

// Run in the child between fork and exec: only async-signal-safe calls.
bool set_up_child(const ProgramInput& input) {
  if (!input.working_directory.empty() && chdir(input.working_directory.c_str()) != 0) {
    return false;
  }
  if (input.file_size_limit >= 0) {
    rlimit limit{static_cast<rlim_t>(input.file_size_limit),
                 static_cast<rlim_t>(input.file_size_limit)};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
  }
  // Out of the bounding set, the capabilities are not given back to root by
  // the exec.
  if (input.without_file_override && geteuid() == 0 &&
      (prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0 ||
       prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) != 0)) {
    return false;
  }
  return true;
}

// What a finished child read, from its accounting, which the kernel keeps
// until the child is reaped.
long long bytes_read_by(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  long long value = -1;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return -1;
}

}  // namespace

std::string built_program(const std::string& name) {
  const char* dir = std::getenv("KEDRA_BIN_DIR");
  return std::string(dir ? dir : ".") + "/" + name;
}

std::string program_emulator() {
  const char* emulator = std::getenv("KEDRA_EMULATOR");
  return emulator ? emulator : KEDRA_BUILD_EMULATOR;
}

std::vector<std::string> command_for(const std::string& program) {
  std::vector<std::string> words;
  const std::string emulator = program_emulator();
  for (std::size_t at = 0; at < emulator.size();) {
    std::size_t end = emulator.find(' ', at);
    if (end == std::string::npos) end = emulator.size();
    if (end > at) words.push_back(emulator.substr(at, end - at));
    at = end + 1;
  }
  words.push_back(program);
  return words;
}

ProgramRun run_program(const std::string& path, const ProgramInput& input) {
  // A program that ends without reading all of its input closes the pipe
  // before the input is fed: the write then fails with EPIPE, which the feed
  // loop takes as the end, instead of a SIGPIPE that ends the test.
  signal(SIGPIPE, SIG_IGN);
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 ||
      pipe2(err_pipe, O_CLOEXEC) != 0) {
    return {};
  }
  std::vector<char*> environment;
  for (const std::string& s : input.environment)
    environment.push_back(const_cast<char*>(s.c_str()));
  environment.push_back(nullptr);
  std::vector<std::string> words = command_for(path);
  words.insert(words.end(), input.arguments.begin(), input.arguments.end());
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);

  std::size_t filler = 0;
  if (input.nonblocking_pipes) {
    set_nonblocking(in_pipe[0]);
    set_nonblocking(out_pipe[1]);
    filler = fill_pipe(out_pipe[1]);
  }

  pid_t pid = fork();
  if (pid == 0) {
    if (input.no_input) {
      int null = open("/dev/null", O_RDONLY);
      dup2(null, 0);
    } else {
      dup2(in_pipe[0], 0);
    }
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    if (!set_up_child(input)) _exit(kSetupFailed);
    signal(SIGPIPE, SIG_DFL);
    execve(argv[0], argv.data(), environment.data());
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);

  ProgramRun run;
  std::size_t fed = 0;
  int to_child = in_pipe[1];
  if (input.no_input || input.standard_input.empty()) {
    close(to_child);
    to_child = -1;
  } else {
    set_nonblocking(to_child);
  }
  set_nonblocking(out_pipe[0]);
  set_nonblocking(err_pipe[0]);
  bool out_open = true, err_open = true;
  // With non-blocking pipes the output is read, and the input fed, only
  // once the program has been seen waiting at each stage.
  bool may_read = !input.nonblocking_pipes;
  bool may_feed = !input.nonblocking_pipes;
  auto deadline = std::chrono::steady_clock::now() + input.deadline;
  while (out_open || err_open) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      run.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    if (!may_read) may_read = waits_or_ended(pid);
    if (may_read && !may_feed) may_feed = run.output.size() > filler && waits_or_ended(pid);
    pollfd fds[3] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {to_child, POLLOUT, 0}};
    if (!out_open || !may_read) fds[0].fd = -1;
    if (!err_open) fds[1].fd = -1;
    if (!may_feed) fds[2].fd = -1;
    const bool watching = may_read && may_feed;
    poll(fds, 3, static_cast<int>(watching ? left.count() : std::min<long>(left.count(), 5)));
    if (fds[0].revents) out_open = drain(out_pipe[0], run.output);
    if (fds[1].revents) err_open = drain(err_pipe[0], run.errors);
    if (to_child >= 0 && fds[2].revents) {
      ssize_t wrote =
          write(to_child, input.standard_input.data() + fed, input.standard_input.size() - fed);
      if (wrote > 0) fed += static_cast<std::size_t>(wrote);
      if (wrote < 0 && errno != EAGAIN && errno != EINTR) fed = input.standard_input.size();
      if (fed == input.standard_input.size()) {
        close(to_child);
        to_child = -1;
      }
    }
  }
  if (to_child >= 0) close(to_child);
  run.output.erase(0, std::min(filler, run.output.size()));
  close(out_pipe[0]);
  close(err_pipe[0]);
  siginfo_t exited{};
  while (waitid(P_PID, static_cast<id_t>(pid), &exited, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  run.bytes_read = bytes_read_by(pid);
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  run.peak_rss_kib = usage.ru_maxrss;
  if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

}  // namespace kedra::testing
