// Ours against gfortran in the same iteration: each iteration calls ours, then theirs, and times
// both, so that both see the same load on a shared machine. The reported (manual) time is ours;
// the counters give gfortran's time per call, "ratio" (wall times, ours / gfortran),
// "cpu_ratio" (the thread's CPU times, which leave out the time the thread waited for a
// processor) and both sides' CPU time per call. Below 1 ours is faster.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>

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

}  // namespace bench
