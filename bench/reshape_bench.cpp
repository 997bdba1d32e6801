// RESHAPE of a 4000 by 4000 REAL(8) array: ours against gfortran's intrinsic on the same data in
// the same iteration, into 16000 by 1000 (plain), into 4000 by 4000 with ORDER (2, 1), and into
// 250 by 320 by 200 with ORDER (3, 1, 2). Both sides allocate a fresh result each time and
// release it; the counters are those of bench/compare.hpp. With warm=1 the allocator keeps freed
// blocks mapped, so that the page faults of a fresh 128 MB result drop out on both sides.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "compare.hpp"
#include "reshape_oracle.h"

using word = std::uintptr_t;

extern "C" {
void __f_reshape_a22(word* result, const word* source, word elem_len, const word* shape);
void __f_reshape_o_a22(word* result, const word* source, word elem_len, const word* shape,
                       const word* order);
void __f_reshape_o_a23(word* result, const word* source, word elem_len, const word* shape,
                       const word* order);
}

namespace {

constexpr std::int32_t kN = 4000;

struct reshape_problem {
  std::vector<std::int32_t> shape, order;  // order empty: plain
};

const reshape_problem kProblems[] = {
    {{16000, 1000}, {}},
    {{4000, 4000}, {2, 1}},
    {{250, 320, 200}, {3, 1, 2}},
};

void BM_reshape(benchmark::State& state) {
  const reshape_problem& p = kProblems[state.range(0)];
  const bool warm = state.range(1) != 0;
  mallopt(M_MMAP_THRESHOLD, warm ? 1 << 30 : 128 * 1024);
  mallopt(M_TRIM_THRESHOLD, warm ? 1 << 30 : 128 * 1024);

  const auto n = static_cast<word>(kN);
  std::vector<double> src(n * n);
  for (std::size_t k = 0; k < src.size(); ++k) src[k] = 0.125 * static_cast<double>(k);
  const word source[8] = {reinterpret_cast<word>(src.data()), n, n, 8, 8 * n, 0, 1, 1};
  const word m = p.shape.size();
  const word shape[5] = {reinterpret_cast<word>(p.shape.data()), m, 4, 0, 1};
  const word order[5] = {reinterpret_cast<word>(p.order.data()), m, 4, 0, 1};
  const std::int32_t* gf_order = p.order.empty() ? nullptr : p.order.data();

  const auto ours = [&] {
    word r[11];
    if (p.order.empty())
      __f_reshape_a22(r, source, 8, shape);
    else if (m == 2)
      __f_reshape_o_a22(r, source, 8, shape, order);
    else
      __f_reshape_o_a23(r, source, 8, shape, order);
    benchmark::DoNotOptimize(r[0]);
    std::free(reinterpret_cast<void*>(r[0]));
  };
  const auto theirs = [&] {
    return m == 2 ? oracle_reshape2_fresh(kN, kN, src.data(), p.shape.data(), gf_order)
                  : oracle_reshape3_fresh(kN, kN, src.data(), p.shape.data(), gf_order);
  };
  bench::compare(state, ours, theirs);
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  mallopt(M_TRIM_THRESHOLD, 128 * 1024);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2 * 8 *
                          static_cast<std::int64_t>(n * n));
}
BENCHMARK(BM_reshape)
    ->ArgNames({"problem", "warm"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
