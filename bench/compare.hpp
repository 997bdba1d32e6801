// Ours against gfortran in the same iteration: each iteration calls ours, then theirs, and times
// both, so that both see the same load on a shared machine. The reported (manual) time is ours;
// the counters give gfortran's time per call, "ratio" (wall times, ours / gfortran),
// "cpu_ratio" (the thread's CPU times, which leave out the time the thread waited for a
// processor) and both sides' CPU time per call. Below 1 ours is faster.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace bench {

// The calling thread's CPU time in seconds.
inline double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// One call of each side before the clock starts: the first large block that malloc hands out is
// new memory to the process and would charge its page faults to whichever side came first.
template <class Ours, class Theirs>
void compare(benchmark::State& state, Ours ours, Theirs theirs) {
  using clock_type = std::chrono::steady_clock;
  ours();
  benchmark::DoNotOptimize(theirs());
  double ours_s = 0, theirs_s = 0, ours_cpu = 0, theirs_cpu = 0;
  for (auto _ : state) {
    const double c0 = thread_seconds();
    const auto t0 = clock_type::now();
    ours();
    const auto t1 = clock_type::now();
    const double c1 = thread_seconds();
    benchmark::DoNotOptimize(theirs());
    const auto t2 = clock_type::now();
    const double c2 = thread_seconds();
    const double a = std::chrono::duration<double>(t1 - t0).count();
    ours_s += a;
    theirs_s += std::chrono::duration<double>(t2 - t1).count();
    ours_cpu += c1 - c0;
    theirs_cpu += c2 - c1;
    state.SetIterationTime(a);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["gfortran_us"] = theirs_s / n * 1e6;
  state.counters["ratio"] = ours_s / theirs_s;
  state.counters["cpu_ratio"] = ours_cpu / theirs_cpu;
  state.counters["cpu_us"] = ours_cpu / n * 1e6;
  state.counters["gfortran_cpu_us"] = theirs_cpu / n * 1e6;
}

// This program run again as a child process, with `var` set to `job`, OPENBLAS_CORETYPE set to
// `coretype` (null: removed) and one OpenBLAS thread, before any library reads them: the child
// times ours and OpenBLAS and prints the two rates, which this returns; {0, 0} when that fails.
inline std::pair<double, double> child_rates(const char* var, const char* job,
                                             const char* coretype) {
  int fd[2];
  if (pipe(fd) != 0) return {0.0, 0.0};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fd[1], 1);
    close(fd[0]);
    setenv(var, job, 1);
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

}  // namespace bench
