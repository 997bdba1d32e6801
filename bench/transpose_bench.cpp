// TRANSPOSE of REAL(8) and REAL(4) matrices: ours against gfortran's intrinsic on the same data
// in the same run. Each iteration times both, alternately, from the fresh result to its release
// (both sides allocate their result with malloc); the reported time is ours, the counter
// "ratio" is ours over gfortran's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <vector>

#include "transpose_oracle.h"

extern "C" void __f_transpose_a2(std::uintptr_t* result, const std::uintptr_t* array,
                                 std::uintptr_t elem_len);

namespace {

using clock_type = std::chrono::steady_clock;

// With a warm heap, freed blocks of any size stay with the allocator and the next result reuses
// pages that are already mapped; with a cold one every large result is a fresh mapping whose
// first touch costs a page fault per page (on both sides alike).
struct heap_mode {
  explicit heap_mode(bool warm) : warm_(warm) {
    if (warm_) {
      mallopt(M_MMAP_THRESHOLD, 1 << 30);
      mallopt(M_TRIM_THRESHOLD, 1 << 30);
    }
  }
  ~heap_mode() {
    if (warm_) {  // the allocator's defaults
      mallopt(M_MMAP_THRESHOLD, 128 * 1024);
      mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    }
  }
  bool warm_;
};

// args: m, n, extra rows per column of the parent array, row step of the section, warm heap
template <class T>
void BM_transpose(benchmark::State& state) {
  const heap_mode heap(state.range(4) != 0);
  const int m = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
  const int step = static_cast<int>(state.range(3));
  const int lda = (m - 1) * step + 1 + static_cast<int>(state.range(2));
  std::vector<T> a(static_cast<std::size_t>(lda) * n);
  for (std::size_t k = 0; k < a.size(); ++k) a[k] = static_cast<T>(k % 4093) * static_cast<T>(0.5);
  const std::uintptr_t desc[8] = {reinterpret_cast<std::uintptr_t>(a.data()),
                                  static_cast<std::uintptr_t>(m),
                                  static_cast<std::uintptr_t>(n),
                                  step * sizeof(T),
                                  lda * sizeof(T),
                                  0,
                                  1,
                                  1};
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    std::uintptr_t r[8];
    auto t0 = clock_type::now();
    __f_transpose_a2(r, desc, sizeof(T));
    benchmark::DoNotOptimize(r[0]);
    std::free(reinterpret_cast<void*>(r[0]));
    auto t1 = clock_type::now();
    void* g =
        sizeof(T) == 8
            ? oracle_transpose_new_r8(m, n, lda, step, reinterpret_cast<const double*>(a.data()))
            : oracle_transpose_new_r4(m, n, lda, step, reinterpret_cast<const float*>(a.data()));
    benchmark::DoNotOptimize(g);
    std::free(g);
    auto t2 = clock_type::now();
    const double mine = std::chrono::duration<double>(t1 - t0).count();
    ours += mine;
    theirs += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(mine);
  }
  state.counters["gfortran_ms"] =
      benchmark::Counter(theirs * 1e3 / static_cast<double>(state.iterations()));
  state.counters["ratio"] = ours / theirs;
  state.SetBytesProcessed(state.iterations() * 2 * static_cast<std::int64_t>(m) * n * sizeof(T));
}

void shapes(benchmark::internal::Benchmark* b, int warm) {
  b->ArgNames({"m", "n", "pad", "step", "warm"});
  b->Args({1000, 1000, 0, 1, warm});  // contiguous: the kernel on ARRAY itself
  b->Args({4000, 4000, 0, 1, warm});
  b->Args({1234, 987, 0, 1, warm});   // edges that are not whole tiles
  b->Args({1000, 1000, 7, 1, warm});  // padded columns: gathered, then the kernel
  b->Args({1000, 1000, 0, 2, warm});  // every other row: the element loop
  b->UseManualTime()->Unit(benchmark::kMillisecond);
}
void cold(benchmark::internal::Benchmark* b) {
  shapes(b, 0);
}
void warm(benchmark::internal::Benchmark* b) {
  shapes(b, 1);
}

// The cold runs first: the warm ones leave the allocator's thresholds fixed.
BENCHMARK(BM_transpose<double>)->Apply(cold);
BENCHMARK(BM_transpose<float>)->Apply(cold);
BENCHMARK(BM_transpose<double>)->Apply(warm);
BENCHMARK(BM_transpose<float>)->Apply(warm);

}  // namespace
