// Times two programs as whole processes, run in turn so that both see the same
// machine: `kedra_process_timer RUNS PROGRAM_A PROGRAM_B`. Each run is a fork
// and an exec of the program without arguments, in the current directory with
// the inherited environment, standard input from /dev/null and its output
// thrown away. Prints, as KEY=VALUE lines, the median wall time of each
// program, their ratio, the highest peak resident memory of any run (from
// wait4) and the exit status of the last run.
//
// The peak memory of a forked child includes the anonymous pages it took over
// from this timer, so the figure of a trivial program (/bin/true) is the floor
// the other one is to be read against.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

struct Run {
  long long nanoseconds = 0;
  long peak_kilobytes = 0;
  int status = 0;  // exit status, or 128 + the signal that ended the run
};

long long now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

bool run_once(const char* program, Run* run) {
  const long long start = now_ns();
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    return false;
  }
  if (pid == 0) {
    const int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
      dup2(null_fd, 0);
      dup2(null_fd, 1);
      dup2(null_fd, 2);
    }
    char* const argv[] = {const_cast<char*>(program), nullptr};
    execv(program, argv);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("wait4");
      return false;
    }
  }
  run->nanoseconds = now_ns() - start;
  run->peak_kilobytes = usage.ru_maxrss;
  run->status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

struct Summary {
  std::vector<long long> times;
  long peak_kilobytes = 0;
  int last_status = 0;
  int failed_runs = 0;
};

void add(Summary* summary, const Run& run) {
  summary->times.push_back(run.nanoseconds);
  summary->peak_kilobytes = std::max(summary->peak_kilobytes, run.peak_kilobytes);
  summary->last_status = run.status;
  if (run.status != 0) ++summary->failed_runs;
}

long long median(std::vector<long long> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void print(const char* key, const Summary& summary) {
  std::printf("%s_median_ns=%lld\n", key, median(summary.times));
  std::printf("%s_peak_kb=%ld\n", key, summary.peak_kilobytes);
  std::printf("%s_status=%d\n", key, summary.last_status);
  std::printf("%s_failed_runs=%d\n", key, summary.failed_runs);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc == 4 ? std::atoi(argv[1]) : 0;
  if (runs < 1) {
    std::fprintf(stderr, "usage: %s RUNS PROGRAM_A PROGRAM_B\n", argv[0]);
    return 2;
  }
  const char* programs[2] = {argv[2], argv[3]};
  Summary summaries[2];
  constexpr int kWarmUpRuns = 5;
  for (int i = -kWarmUpRuns; i < runs; ++i) {
    for (int which = 0; which < 2; ++which) {
      // Alternate which program goes first, so neither always follows the other.
      const int p = (i & 1) ? 1 - which : which;
      Run run;
      if (!run_once(programs[p], &run)) return 1;
      if (i >= 0) add(&summaries[p], run);
    }
  }
  std::printf("runs=%d\n", runs);
  print("a", summaries[0]);
  print("b", summaries[1]);
  std::printf("ratio=%.3f\n", static_cast<double>(median(summaries[0].times)) /
                                  static_cast<double>(median(summaries[1].times)));
  return 0;
}
