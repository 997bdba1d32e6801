// The kernel-backed MATMUL members against gfortran's MATMUL and OpenBLAS's GEMM, and the GEMV
// entry points against OpenBLAS's GEMV, on the same data in the same run (OpenBLAS serial,
// opened by its full path). Reported time is ours; the counters give the peers' times and the
// ratios ours/peer (below 1: ours is faster).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bench/peers.hpp"
#include "blas_oracle.h"
#include "common/kinds.hpp"
#include "tests/kernels/blas_types.hpp"

namespace {

using word_t = std::uintptr_t;
using i32 = std::int32_t;
using clock_type = std::chrono::steady_clock;

}  // namespace

extern "C" {
// The rank-2 by rank-2 MATMUL members take the word array that receives the result descriptor,
// then the descriptors of the two operands.
void __f_matmul_a22_r8r8(word_t*, const word_t*, const word_t*);
void __f_matmul_a22_c16c16(word_t*, const word_t*, const word_t*);
// Our GEMM and GEMV entry points, with the BLAS argument order and, last, one length per character
// argument; every call here passes 1 for each.
void __f95_dgemm_(const char*, const char*, const i32*, const i32*, const i32*, const double*,
                  const double*, const i32*, const double*, const i32*, const double*, double*,
                  const i32*, std::size_t, std::size_t);
void __f95_zgemm_(const char*, const char*, const i32*, const i32*, const i32*, const yla::c16*,
                  const yla::c16*, const i32*, const yla::c16*, const i32*, const yla::c16*,
                  yla::c16*, const i32*, std::size_t, std::size_t);
void __f95_dgemv_(const char*, const i32*, const i32*, const double*, const double*, const i32*,
                  const double*, const i32*, const double*, double*, const i32*, std::size_t);
void __f95_zgemv_(const char*, const i32*, const i32*, const yla::c16*, const yla::c16*, const i32*,
                  const yla::c16*, const i32*, const yla::c16*, yla::c16*, const i32*, std::size_t);
}

namespace {

// Looks a routine up by name in OpenBLAS; each benchmark treats a null result as missing and then
// skips that peer's timing and counters.
template <class F>
F peer(const char* name) {
  return peers::routine<F>(peers::kOpenBlas, name);
}

using blas_test::gemm_fn;
using blas_test::gemv_fn;

// Per element type: the routines under test, their OpenBLAS names and the input values. Only
// double and yla::c16 are specialised.
template <class E>
struct kind;
template <>
struct kind<double> {
  static constexpr auto matmul = __f_matmul_a22_r8r8;
  static constexpr auto oracle = oracle_matmul_r8;
  static constexpr auto gemv = __f95_dgemv_;
  static constexpr auto gemm = __f95_dgemm_;
  static constexpr const char* gemm_name = "dgemm_";
  static constexpr const char* gemv_name = "dgemv_";
  static double one() { return 1.0; }
  // Inputs cycle through 17 values from -1 to 1 in steps of 0.125: k = 0 gives -1, k = 8 gives 0,
  // k = 16 gives 1.
  static double value(std::size_t k) { return static_cast<double>(k % 17) * 0.125 - 1; }
};
template <>
struct kind<yla::c16> {
  static constexpr auto matmul = __f_matmul_a22_c16c16;
  static constexpr auto oracle = oracle_matmul_c16;
  static constexpr auto gemv = __f95_zgemv_;
  static constexpr auto gemm = __f95_zgemm_;
  static constexpr const char* gemm_name = "zgemm_";
  static constexpr const char* gemv_name = "zgemv_";
  static yla::c16 one() { return {1.0, 0.0}; }
  static yla::c16 value(std::size_t k) {
    // The imaginary part cycles through 0, 0.25, 0.5, 0.75 and 1 as k mod 5 runs from 0 to 4.
    return {static_cast<double>(k % 17) * 0.125 - 1, static_cast<double>(k % 5) * 0.25};
  }
};

double seconds(clock_type::time_point a, clock_type::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// MATMUL(a, b) of two n by n matrices: the member (which allocates its result), our own GEMM
// entry point into a preallocated C (what the member adds to it), gfortran's intrinsic, and
// OpenBLAS's GEMM into a preallocated C.
template <class E>
void BM_matmul_a22(benchmark::State& state) {
  const i32 n = static_cast<i32>(state.range(0));
  const std::size_t nn = static_cast<std::size_t>(n) * n;
  std::vector<E> a(nn), b(nn), c(nn);
  for (std::size_t k = 0; k < nn; ++k) a[k] = kind<E>::value(k), b[k] = kind<E>::value(3 * k);
  // Five descriptor words: the base, both extents n, then the byte strides sizeof(E) and
  // n*sizeof(E) of the column-major storage.
  const word_t da[5] = {reinterpret_cast<word_t>(a.data()), word_t(n), word_t(n), sizeof(E),
                        n * sizeof(E)};
  const word_t db[5] = {reinterpret_cast<word_t>(b.data()), word_t(n), word_t(n), sizeof(E),
                        n * sizeof(E)};
  const auto gemm = peer<gemm_fn<E>>(kind<E>::gemm_name);
  const E one = kind<E>::one(), zero{};
  double ours = 0, entry = 0, gfortran = 0, blas = 0;
  for (auto _ : state) {
    // Filled by the member; its first word is the result's base, which is freed inside the timed
    // span, so the member's time includes allocating and releasing it.
    word_t r[8];
    const auto te = clock_type::now();
    // With alpha 1 and beta 0 this stores A*B into c, the product the member computes. It is timed
    // on its own for the vs_entry ratio.
    kind<E>::gemm("N", "N", &n, &n, &n, &one, a.data(), &n, b.data(), &n, &zero, c.data(), &n, 1,
                  1);
    benchmark::ClobberMemory();
    entry += seconds(te, clock_type::now());
    const auto t0 = clock_type::now();
    kind<E>::matmul(r, da, db);
    benchmark::DoNotOptimize(r[0]);
    std::free(reinterpret_cast<void*>(r[0]));
    const auto t1 = clock_type::now();
    // The gfortran MATMUL oracle writes into the same c. ClobberMemory makes its stores count
    // before the clock is read.
    kind<E>::oracle(n, n, n, a.data(), b.data(), c.data());
    benchmark::ClobberMemory();
    const auto t2 = clock_type::now();
    // Skipped when OpenBLAS has no GEMM. The counters below then leave out the OpenBLAS entries,
    // but blas still collects the empty interval.
    if (gemm)
      gemm("N", "N", &n, &n, &n, &one, a.data(), &n, b.data(), &n, &zero, c.data(), &n, 1, 1);
    benchmark::ClobberMemory();
    const auto t3 = clock_type::now();
    ours += seconds(t0, t1), gfortran += seconds(t1, t2), blas += seconds(t2, t3);
    // Only the member's time sets the manual iteration time; the peers' times feed the counters.
    state.SetIterationTime(seconds(t0, t1));
  }
  const double it = static_cast<double>(state.iterations());
  // A complex multiply-add takes 8 real operations and a real one takes 2. For double at n = 200
  // that is 2*200^3 = 1.6e7 flops per call.
  const double flops = (sizeof(E) == 16 ? 8.0 : 2.0) * n * double(n) * n;
  state.counters["GFLOPs"] = flops * it / ours * 1e-9;
  // Below 1 means the member, allocation included, beats our own GEMM entry point writing into a
  // preallocated C.
  state.counters["vs_entry"] = ours / entry;
  state.counters["gfortran_ms"] = gfortran / it * 1e3;
  state.counters["vs_gfortran"] = ours / gfortran;
  if (gemm) {
    state.counters["openblas_ms"] = blas / it * 1e3;
    state.counters["vs_openblas"] = ours / blas;
  }
}

// y = op(A) x for an n by n A: the GEMV entry point and OpenBLAS's.
template <class E>
void BM_gemv(benchmark::State& state) {
  const i32 n = static_cast<i32>(state.range(0)), inc = 1;
  // The second argument chooses op(A): 0 for A, 1 for its transpose.
  const char* trans = state.range(1) ? "T" : "N";
  const std::size_t nn = static_cast<std::size_t>(n) * n;
  std::vector<E> a(nn), x(n), y(n);
  for (std::size_t k = 0; k < nn; ++k) a[k] = kind<E>::value(k);
  for (i32 k = 0; k < n; ++k) x[k] = kind<E>::value(5 * k);
  const auto gemv = peer<gemv_fn<E>>(kind<E>::gemv_name);
  const E alpha = kind<E>::one(), beta{};
  double ours = 0, blas = 0;
  for (auto _ : state) {
    const auto t0 = clock_type::now();
    kind<E>::gemv(trans, &n, &n, &alpha, a.data(), &n, x.data(), &inc, &beta, y.data(), &inc, 1);
    benchmark::ClobberMemory();
    const auto t1 = clock_type::now();
    if (gemv) gemv(trans, &n, &n, &alpha, a.data(), &n, x.data(), &inc, &beta, y.data(), &inc, 1);
    benchmark::ClobberMemory();
    const auto t2 = clock_type::now();
    ours += seconds(t0, t1), blas += seconds(t1, t2);
    state.SetIterationTime(seconds(t0, t1));
  }
  if (gemv) state.counters["vs_openblas"] = ours / blas;
  // Only A's bytes are counted, n*n elements per call: for n = 1000 doubles that is 8e6 bytes.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(nn * sizeof(E)));
}

BENCHMARK(BM_matmul_a22<double>)
    ->Arg(200)
    ->Arg(1000)
    ->Arg(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_matmul_a22<yla::c16>)
    ->Arg(200)
    ->Arg(1000)
    ->Arg(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// Four runs per element type: n = 1000 and n = 4000, each without and with the transpose.
BENCHMARK(BM_gemv<double>)
    ->ArgsProduct({{1000, 4000}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_gemv<yla::c16>)
    ->ArgsProduct({{1000, 4000}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
