// How the peer comparisons time their routines on a shared machine: each routine's time is the
// best of several timed batches, the routines taking turns batch by batch so that each sees the
// same load; and a routine whose library picks its kernels when it loads (OpenBLAS, from the
// processor or OPENBLAS_CORETYPE) is timed beside ours in a child process of this program, which
// sets the variables before it opens the library.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// How best_seconds times: batches of `batch` calls; at least `rounds` rounds, more while all
// the timed batches so far took under `budget` seconds, but at most `max_rounds`; first one
// untimed call of each routine when `warm`.
struct turns {
  int batch = 1;
  int rounds = 1;
  double budget = 0.0;
  int max_rounds = 0;
  bool warm = true;
};

// Seconds per call of each of `count` routines (`call(i)` calls routine i once): the best of
// its timed batches.
template <class Call>
std::vector<double> best_seconds(std::size_t count, const turns& t, Call call) {
  using clock_type = std::chrono::steady_clock;
  if (t.warm)
    for (std::size_t i = 0; i < count; ++i) call(i);
  std::vector<double> best(count, 1e30);
  double total = 0.0;
  for (int r = 0; r < t.rounds || (total < t.budget && r < t.max_rounds); ++r)
    for (std::size_t i = 0; i < count; ++i) {
      const auto t0 = clock_type::now();
      for (int b = 0; b < t.batch; ++b) call(i);
      const double s = std::chrono::duration<double>(clock_type::now() - t0).count() / t.batch;
      best[i] = std::min(best[i], s);
      total += s * t.batch;
    }
  return best;
}

// GFLOP/s of each routine in fns on pr (pr.call(f) calls f once, pr.flops() counts one call's
// work), timed by best_seconds.
template <class Problem, class Fn>
std::vector<double> gflops(Problem& pr, const std::vector<Fn>& fns, const turns& t) {
  std::vector<double> rates = best_seconds(fns.size(), t, [&](std::size_t i) { pr.call(fns[i]); });
  for (double& s : rates) s = pr.flops() / s * 1e-9;
  return rates;
}

// Ours and OpenBLAS timed in a child process: this program run again with `var` set to the job
// (its integers joined by commas), OPENBLAS_CORETYPE set to `coretype` (null: removed) and one
// OpenBLAS thread, before any library reads them. The child (serve_child) prints the two rates,
// which this returns; {0, 0} when that fails.
inline std::pair<double, double> child_rates(const char* var, std::initializer_list<int> job,
                                             const char* coretype) {
  std::string value;
  for (int x : job) value += (value.empty() ? "" : ",") + std::to_string(x);
  int fd[2];
  if (pipe(fd) != 0) return {0.0, 0.0};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fd[1], 1);
    close(fd[0]);
    setenv(var, value.c_str(), 1);
    setenv("OPENBLAS_NUM_THREADS", "1", 1);
    if (coretype != nullptr)
      setenv("OPENBLAS_CORETYPE", coretype, 1);
    else
      unsetenv("OPENBLAS_CORETYPE");
    execl("/proc/self/exe", "yla_bench", static_cast<char*>(nullptr));
    _exit(4);
  }
  close(fd[1]);
  if (pid < 0) {
    close(fd[0]);
    return {0.0, 0.0};
  }
  char buf[128] = {};
  const ssize_t got = read(fd[0], buf, sizeof buf - 1);
  close(fd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  double mine = 0.0, theirs = 0.0;
  if (got <= 0 || std::sscanf(buf, "%lf %lf", &mine, &theirs) != 2) return {0.0, 0.0};
  return {mine, theirs};
}

// The child's side, run while the program starts: false when `var` is not set. Otherwise reads
// the job from it (N integers), runs `job` on them, which returns the two rates (nothing when a
// routine is missing), prints them and ends the process (status 2: the job does not read,
// 3: a routine is missing).
template <std::size_t N, class Job>
bool serve_child(const char* var, Job job) {
  const char* value = std::getenv(var);
  if (value == nullptr) return false;
  std::array<int, N> args{};
  for (std::size_t i = 0; i < N; ++i) {
    char* end = nullptr;
    args[i] = static_cast<int>(std::strtol(value, &end, 10));
    if (end == value || *end != (i + 1 < N ? ',' : '\0')) _exit(2);
    value = end + 1;
  }
  const std::optional<std::pair<double, double>> rates = job(args);
  if (!rates) _exit(3);
  std::printf("%.6f %.6f\n", rates->first, rates->second);
  std::fflush(stdout);
  _exit(0);
}

}  // namespace bench
