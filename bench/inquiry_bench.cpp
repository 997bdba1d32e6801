// LBOUND/UBOUND/SIZE of a rank-3 array: ours through the descriptor, gfortran's through an
// allocated array of the same bounds (the allocation is part of gfortran's side).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

#include "oracle.h"

extern "C" {
void __f_lbound_a3_i8(std::uintptr_t* r, const std::uintptr_t* a);
void __f_ubound_a3_i8(std::uintptr_t* r, const std::uintptr_t* a);
std::int64_t __f_sizei8_s3_i8(const std::uintptr_t* a);
}

namespace {

void BM_bounds3_yla(benchmark::State& state) {
  static double x;
  std::uintptr_t d[11] = {reinterpret_cast<std::uintptr_t>(&x), 4, 5, 6, 8, 32, 160, 0, 1, 2, 3};
  std::uintptr_t r[5];
  for (auto _ : state) {
    __f_lbound_a3_i8(r, d);
    std::free(reinterpret_cast<void*>(r[0]));
    __f_ubound_a3_i8(r, d);
    std::free(reinterpret_cast<void*>(r[0]));
    benchmark::DoNotOptimize(__f_sizei8_s3_i8(d));
  }
}
BENCHMARK(BM_bounds3_yla);

void BM_bounds3_gfortran(benchmark::State& state) {
  const std::int64_t lo[3] = {1, 2, 3}, ext[3] = {4, 5, 6};
  std::int64_t lb[3], ub[3], sz;
  for (auto _ : state) {
    oracle_bounds3(lo, ext, lb, ub, &sz);
    benchmark::DoNotOptimize(sz);
  }
}
BENCHMARK(BM_bounds3_gfortran);

}  // namespace
