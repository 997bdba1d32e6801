// SPREAD of REAL(8) data: ours against gfortran's intrinsic on the same source in the same
// iteration. Both sides allocate a fresh result each time and release it. The reported time is
// ours; the counters give gfortran's time per call and the ratio ours / gfortran.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "spread_oracle.h"

extern "C" {
void __f_spread_a1(std::uintptr_t*, const std::uintptr_t*, std::uintptr_t, std::int32_t,
                   std::int32_t);
void __f_spread_a2(std::uintptr_t*, const std::uintptr_t*, std::uintptr_t, std::int32_t,
                   std::int32_t);
}

namespace {

using clock_type = std::chrono::steady_clock;

template <class Ours, class Theirs>
void compare(benchmark::State& state, Ours ours, Theirs theirs) {
  double ours_s = 0, theirs_s = 0;
  for (auto _ : state) {
    const auto t0 = clock_type::now();
    ours();
    const auto t1 = clock_type::now();
    benchmark::DoNotOptimize(theirs());
    const auto t2 = clock_type::now();
    const double a = std::chrono::duration<double>(t1 - t0).count();
    ours_s += a;
    theirs_s += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(a);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["gfortran_us"] = theirs_s / n * 1e6;
  state.counters["ratio"] = ours_s / theirs_s;
}

// An n-element vector (rank 1) or an n by n matrix (rank 2) spread n times along dimension dim.
void BM_spread(benchmark::State& state) {
  const auto rank = static_cast<int>(state.range(0));
  const auto n = static_cast<std::int32_t>(state.range(1));
  const auto dim = static_cast<std::int32_t>(state.range(2));
  const auto un = static_cast<std::uintptr_t>(n);
  std::vector<double> src(rank == 1 ? un : un * un);
  for (std::size_t k = 0; k < src.size(); ++k) src[k] = 0.25 * static_cast<double>(k);
  const auto base = reinterpret_cast<std::uintptr_t>(src.data());
  const std::uintptr_t v[5] = {base, un, 8, 0, 1};
  const std::uintptr_t m[8] = {base, un, un, 8, 8 * un, 0, 1, 1};
  compare(
      state,
      [&] {
        std::uintptr_t r[11];
        if (rank == 1)
          __f_spread_a1(r, v, 8, dim, n);
        else
          __f_spread_a2(r, m, 8, dim, n);
        benchmark::DoNotOptimize(r[0]);
        std::free(reinterpret_cast<void*>(r[0]));
      },
      [&] {
        return rank == 1 ? oracle_spread1_fresh(src.data(), n, dim, n)
                         : oracle_spread2_fresh(src.data(), n, n, dim, n);
      });
}
BENCHMARK(BM_spread)
    ->ArgNames({"rank", "n", "dim"})
    ->Args({1, 1000, 1})
    ->Args({1, 1000, 2})
    ->Args({1, 100, 1})
    ->Args({1, 100, 2})
    ->Args({2, 100, 1})
    ->Args({2, 100, 2})
    ->Args({2, 100, 3})
    ->Args({2, 20, 1})
    ->Args({2, 20, 2})
    ->Args({2, 20, 3})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
