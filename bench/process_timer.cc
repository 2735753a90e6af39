// Times programs as whole processes, run in turn so that all see the same
// machine: `kedra_process_timer RUNS PROGRAM_A PROGRAM_B [PROGRAM_C...]`. Every
// round runs each program once, in an order shuffled afresh for the round: a
// program that always followed the same one would carry what that one left
// behind (caches, page-cache writeback, a CPU's frequency) into all of its
// runs. KEDRA_TIMER_SEED sets the shuffle's seed (default 1), so that a
// bench can be repeated; KEDRA_TIMER_ORDER=fixed runs the programs in the
// order given instead, to show what the shuffle takes away. Each run is a posix_spawn of the
// program without arguments, in the current directory with the inherited environment, standard
// input from /dev/null and its output thrown away; the timer's own memory is not copied for it, so
// only the program's start-up is timed. Prints, as KEY=VALUE lines (keys a,
// b, c, ... in the order given), the median wall time of each program, the
// exit status of its last run and the number of runs that failed; then the
// ratio of A to B, and of every further program to B and of A to it. (The
// peak memory that wait4 reports of a spawned child includes the timer's
// own: bench/process_bench.sh takes it from GNU time.)

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <numeric>
#include <random>
#include <string_view>
#include <vector>

extern "C" char** environ;

namespace {

struct Run {
  long long nanoseconds = 0;
  int status = 0;  // exit status, or 128 + the signal that ended the run
};

long long now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

bool run_once(const char* program, Run* run) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  char* const argv[] = {const_cast<char*>(program), nullptr};
  const long long start = now_ns();
  pid_t pid = 0;
  const int error = posix_spawn(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    std::fprintf(stderr, "posix_spawn %s: %s\n", program, std::strerror(error));
    return false;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      std::perror("waitpid");
      return false;
    }
  }
  run->nanoseconds = now_ns() - start;
  run->status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

struct Summary {
  std::vector<long long> times;
  int last_status = 0;
  int failed_runs = 0;
};

void add(Summary* summary, const Run& run) {
  summary->times.push_back(run.nanoseconds);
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
  std::printf("%s_status=%d\n", key, summary.last_status);
  std::printf("%s_failed_runs=%d\n", key, summary.failed_runs);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc >= 4 ? std::atoi(argv[1]) : 0;
  const int count = argc - 2;
  if (runs < 1 || count > 26) {
    std::fprintf(stderr, "usage: %s RUNS PROGRAM_A PROGRAM_B [PROGRAM_C...]\n", argv[0]);
    return 2;
  }
  std::vector<Summary> summaries(static_cast<std::size_t>(count));
  // after[p][q]: the runs of program p that came right after program q.
  std::vector<std::vector<Summary>> after(static_cast<std::size_t>(count),
                                          std::vector<Summary>(static_cast<std::size_t>(count)));
  const char* seed = std::getenv("KEDRA_TIMER_SEED");
  const char* order_setting = std::getenv("KEDRA_TIMER_ORDER");
  const bool shuffled = order_setting == nullptr || std::string_view(order_setting) != "fixed";
  std::mt19937 random(seed != nullptr ? static_cast<unsigned>(std::atol(seed)) : 1u);
  std::vector<int> order(static_cast<std::size_t>(count));
  std::iota(order.begin(), order.end(), 0);
  int previous = -1;
  constexpr int kWarmUpRounds = 5;
  for (int round = -kWarmUpRounds; round < runs; ++round) {
    if (shuffled) std::shuffle(order.begin(), order.end(), random);
    for (int p : order) {
      Run run;
      if (!run_once(argv[2 + p], &run)) return 1;
      if (round >= 0) {
        add(&summaries[static_cast<std::size_t>(p)], run);
        if (previous >= 0) {
          add(&after[static_cast<std::size_t>(p)][static_cast<std::size_t>(previous)], run);
        }
      }
      previous = p;
    }
  }
  std::printf("order=%s\n", shuffled ? "shuffled" : "fixed");
  std::printf("runs=%d\n", runs);
  std::vector<long long> medians;
  for (int p = 0; p < count; ++p) {
    const char key[] = {static_cast<char>('a' + p), '\0'};
    print(key, summaries[static_cast<std::size_t>(p)]);
    medians.push_back(median(summaries[static_cast<std::size_t>(p)].times));
  }
  auto ratio = [&](int top, int bottom) {
    return static_cast<double>(medians[static_cast<std::size_t>(top)]) /
           static_cast<double>(medians[static_cast<std::size_t>(bottom)]);
  };
  // A against B; each further program against B, and A against it.
  std::printf("ratio=%.3f\n", ratio(0, 1));
  for (int p = 2; p < count; ++p) {
    std::printf("ratio_%c=%.3f\n", 'a' + p, ratio(p, 1));
    std::printf("ratio_a_%c=%.3f\n", 'a' + p, ratio(0, p));
  }
  for (int p = 0; p < count; ++p) {
    for (int q = 0; q < count; ++q) {
      const Summary& runs_after = after[static_cast<std::size_t>(p)][static_cast<std::size_t>(q)];
      if (runs_after.times.empty()) continue;
      std::printf("%c_after_%c_median_ns=%lld\n", 'a' + p, 'a' + q, median(runs_after.times));
    }
  }
  return 0;
}
