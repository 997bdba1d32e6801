// MERGE, PACK and UNPACK of REAL(8) data under LOGICAL(4) masks: ours against gfortran's
// intrinsics on the same operands, alternating within each iteration, timed in thread CPU time.
// Both sides allocate a fresh result per call and release it. The reported time is ours; the
// counters give gfortran's time per call and the ratio ours / gfortran.
#include <benchmark/benchmark.h>

#include <ctime>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "masked_oracle.h"

using word_t = std::uintptr_t;

extern "C" {
void __f_merge_a2_l4(word_t*, const word_t*, const word_t*, word_t, const word_t*);
void __f_pack_a1_l4(word_t*, const word_t*, word_t, const word_t*);
void __f_unpack_a1_l4(word_t*, const word_t*, word_t, const word_t*, const word_t*);
}

namespace {

// Seconds spent on each side, as this thread's CPU time: on a shared, loaded machine the time
// the thread waits for a processor would otherwise swamp the difference. The fastest call of
// each side is kept too, the figure least disturbed by the other work on the machine.
struct split_timer {
  double ours = 0, theirs = 0;
  double ours_min = 1e30, theirs_min = 1e30;
  static double now() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
  }
  template <class F>
  static double time(F&& f) {
    const double t0 = now();
    f();
    return now() - t0;
  }
  void report(benchmark::State& state) const {
    const double n = static_cast<double>(state.iterations());
    state.counters["gfortran_us"] = theirs / n * 1e6;
    state.counters["ratio"] = ours / theirs;
    state.counters["best_ratio"] = ours_min / theirs_min;
  }
  // Times ours() and theirs() once each; returns our time.
  template <class Ours, class Theirs>
  double both(Ours&& o, Theirs&& t) {
    const double a = time(o), b = time(t);
    ours += a;
    theirs += b;
    ours_min = a < ours_min ? a : ours_min;
    theirs_min = b < theirs_min ? b : theirs_min;
    return a;
  }
};

// Random LOGICAL(4) values, true with the given percentage.
std::vector<std::uint32_t> random_mask(std::size_t n, int percent) {
  std::mt19937 rng(17);
  std::vector<std::uint32_t> m(n);
  for (auto& x : m) x = static_cast<int>(rng() % 100) < percent ? 1u : 0u;
  return m;
}

std::vector<double> values(std::size_t n, double scale) {
  std::vector<double> v(n);
  for (std::size_t k = 0; k < n; ++k) v[k] = scale * static_cast<double>(k);
  return v;
}

word_t addr(const void* p) {
  return reinterpret_cast<word_t>(p);
}

void release(word_t* r) {
  benchmark::DoNotOptimize(r[0]);
  std::free(reinterpret_cast<void*>(r[0]));
}

// PACK(a, m) of n elements, m true at `percent` percent of the positions.
void BM_pack(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto percent = static_cast<int>(state.range(1));
  const std::vector<double> a = values(n, 0.5);
  const std::vector<std::uint32_t> m = random_mask(n, percent);
  const word_t da[5] = {addr(a.data()), n, 8, 0, 1}, dm[5] = {addr(m.data()), n, 4, 0, 1};
  split_timer t;
  for (auto _ : state) {
    const double ours = t.both(
        [&] {
          word_t r[5];
          __f_pack_a1_l4(r, da, 8, dm);
          release(r);
        },
        [&] {
          benchmark::DoNotOptimize(
              oracle_pack1_fresh(static_cast<std::int32_t>(n), a.data(), m.data()));
        });
    state.SetIterationTime(ours);
  }
  t.report(state);
}

// UNPACK(v, m, f) of n elements, v holding COUNT(m) elements.
void BM_unpack(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto percent = static_cast<int>(state.range(1));
  const std::vector<std::uint32_t> m = random_mask(n, percent);
  std::size_t count = 0;
  for (auto x : m) count += x != 0;
  const std::vector<double> v = values(count, 2.0), f = values(n, -1.0);
  const word_t dv[5] = {addr(v.data()), count, 8, 0, 1}, dm[5] = {addr(m.data()), n, 4, 0, 1},
               df[5] = {addr(f.data()), n, 8, 0, 1};
  split_timer t;
  for (auto _ : state) {
    const double ours = t.both(
        [&] {
          word_t r[5];
          __f_unpack_a1_l4(r, dv, 8, dm, df);
          release(r);
        },
        [&] {
          benchmark::DoNotOptimize(oracle_unpack1_fresh(static_cast<std::int32_t>(n),
                                                        static_cast<std::int32_t>(count), v.data(),
                                                        m.data(), f.data()));
        });
    state.SetIterationTime(ours);
  }
  t.report(state);
}

// MERGE(t, f, m) of two n by n arrays.
void BM_merge(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto percent = static_cast<int>(state.range(1));
  const std::vector<double> ts = values(n * n, 1.0), fs = values(n * n, -1.0);
  const std::vector<std::uint32_t> m = random_mask(n * n, percent);
  const word_t dt[8] = {addr(ts.data()), n, n, 8, 8 * n, 0, 1, 1},
               df[8] = {addr(fs.data()), n, n, 8, 8 * n, 0, 1, 1},
               dm[8] = {addr(m.data()), n, n, 4, 4 * n, 0, 1, 1};
  split_timer t;
  for (auto _ : state) {
    const double ours = t.both(
        [&] {
          word_t r[8];
          __f_merge_a2_l4(r, dt, df, 8, dm);
          release(r);
        },
        [&] {
          const auto ni = static_cast<std::int32_t>(n);
          benchmark::DoNotOptimize(oracle_merge2_fresh(ni, ni, ts.data(), fs.data(), m.data()));
        });
    state.SetIterationTime(ours);
  }
  t.report(state);
}

// 10^7 elements under masks of 1%, 50% and 99% density; and 10^6, whose results are small
// enough for the C library to reuse the same heap block on every call, so that the time is not
// mostly that of faulting in fresh pages.
void densities(benchmark::internal::Benchmark* b) {
  b->ArgNames({"n", "percent"});
  for (int n : {10000000, 1000000})
    for (int percent : {1, 50, 99}) b->Args({n, percent});
  b->UseManualTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_pack)->Apply(densities);
BENCHMARK(BM_unpack)->Apply(densities);
BENCHMARK(BM_merge)
    ->ArgNames({"n", "percent"})
    ->Args({2000, 50})
    ->Args({2000, 99})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
