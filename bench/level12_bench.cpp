// The level-1/2 kernels against OpenBLAS (serial build) and reference BLAS, opened by path, on
// the same data in the same run. BM_ddot, BM_zdotc and BM_sgemv time ours, OpenBLAS and reference
// in turn each iteration; the reported time is ours, the counters "vs_openblas" and
// "vs_reference" are our time over theirs (below 1: ours is faster).
//
// BM_level2 is the table of the level-2 routines and the rank-1 GEMM (k = 1) at n = 64 to 4000,
// square: GFLOP/s of each library and ours over each (above 1: ours is faster). OpenBLAS picks
// its kernels when it loads, so each of its forms on this processor (as it dispatches itself, and
// its SkylakeX AVX-512 kernels) is timed in a child process (this program run again with the row
// in YLA_L2_BENCH_CHILD) beside ours; x_openblas_best is ours over the faster of the two.
// Reference BLAS is timed in this process. Each rate is the best of several timed batches, the
// routines taking turns batch by batch (the machine is shared).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/peers.hpp"
#include "bench/timing.hpp"
#include "common/kinds.hpp"
#include "kernels/level12/level12.hpp"
#include "tests/common/hidden.hpp"

namespace {

using i32 = std::int32_t;
using c16 = yla::c16;
using clock_type = std::chrono::steady_clock;

using peers::kOpenBlas;
using peers::kRefBlas;
using peers::routine;

template <class F>
F ours(const char* name) {
  return hidden::function<F>(YLA2_LIB_PATH, name);
}

template <class T>
std::vector<T> values(std::size_t n, double scale) {
  std::vector<T> v(n);
  for (std::size_t k = 0; k < n; ++k) {
    const double x = scale * static_cast<double>((k * 7919) % 1009) / 1009.0 - 0.5 * scale;
    if constexpr (std::is_same_v<T, c16>) {
      v[k] = {x, 0.25 * x};
    } else {
      v[k] = static_cast<T>(x);
    }
  }
  return v;
}

// Times three callables in turn per iteration and reports the ratios.
template <class A, class B, class C>
void compare(benchmark::State& state, A a, B b, C c, double flops) {
  if (!b || !c) {
    state.SkipWithError("OpenBLAS or reference BLAS not available");
    return;
  }
  double t_ours = 0, t_open = 0, t_ref = 0;
  for (auto _ : state) {
    auto t0 = clock_type::now();
    a();
    auto t1 = clock_type::now();
    b();
    auto t2 = clock_type::now();
    c();
    auto t3 = clock_type::now();
    t_ours += std::chrono::duration<double>(t1 - t0).count();
    t_open += std::chrono::duration<double>(t2 - t1).count();
    t_ref += std::chrono::duration<double>(t3 - t2).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  state.counters["vs_openblas"] = t_ours / t_open;
  state.counters["vs_reference"] = t_ours / t_ref;
  state.counters["GFLOPs"] = benchmark::Counter(flops * state.iterations() / t_ours / 1e9);
}

using dot_fn = double (*)(const i32*, const double*, const i32*, const double*, const i32*);
void BM_ddot(benchmark::State& state) {
  const i32 n = static_cast<i32>(state.range(0)), one = 1;
  const auto x = values<double>(n, 1.0), y = values<double>(n, 3.0);
  auto f = ours<dot_fn>("__f___qv_ddot_");
  auto o = routine<dot_fn>(kOpenBlas, "ddot_");
  auto r = routine<dot_fn>(kRefBlas, "ddot_");
  double sink = 0;
  compare(
      state, [&] { sink += f(&n, x.data(), &one, y.data(), &one); },
      o ? [&] { sink += o(&n, x.data(), &one, y.data(), &one); } : std::function<void()>(),
      r ? [&] { sink += r(&n, x.data(), &one, y.data(), &one); } : std::function<void()>(),
      2.0 * n);
  benchmark::DoNotOptimize(sink);
}

using zdot_fn = void (*)(c16*, const i32*, const c16*, const i32*, const c16*, const i32*);
using zdot_ret_fn = c16 (*)(const i32*, const c16*, const i32*, const c16*, const i32*);
void BM_zdotc(benchmark::State& state) {
  const i32 n = static_cast<i32>(state.range(0)), one = 1;
  const auto x = values<c16>(n, 1.0), y = values<c16>(n, 3.0);
  auto f = ours<zdot_fn>("__f___qv_zdotc_");
  auto o = routine<zdot_ret_fn>(kOpenBlas, "zdotc_");
  auto r = routine<zdot_ret_fn>(kRefBlas, "zdotc_");
  c16 res, sink = {0, 0};
  compare(
      state, [&] { f(&res, &n, x.data(), &one, y.data(), &one), sink.re += res.re; },
      o ? [&] { sink.re += o(&n, x.data(), &one, y.data(), &one).re; } : std::function<void()>(),
      r ? [&] { sink.re += r(&n, x.data(), &one, y.data(), &one).re; } : std::function<void()>(),
      8.0 * n);
  benchmark::DoNotOptimize(sink);
}

template <class T>
using gemv_fn = void (*)(const char*, const i32*, const i32*, const T*, const T*, const i32*,
                         const T*, const i32*, const T*, T*, const i32*, std::size_t);
template <class T>
void BM_gemv(benchmark::State& state) {
  const i32 n = static_cast<i32>(state.range(0)), one = 1;
  const char trans = state.range(1) ? 'T' : 'N';
  const auto a = values<T>(static_cast<std::size_t>(n) * n, 1.0);
  const auto x = values<T>(n, 2.0);
  std::vector<T> y(n, T(0));
  const T alpha = T(0.5), beta = T(0.25);
  const bool dbl = sizeof(T) == 8;
  auto f = ours<gemv_fn<T>>(dbl ? "__f___qv_pp_dgemv_" : "__f___qv_pp_sgemv_");
  auto o = routine<gemv_fn<T>>(kOpenBlas, dbl ? "dgemv_" : "sgemv_");
  auto r = routine<gemv_fn<T>>(kRefBlas, dbl ? "dgemv_" : "sgemv_");
  auto call = [&](gemv_fn<T> g) {
    return [&, g] {
      g(&trans, &n, &n, &alpha, a.data(), &n, x.data(), &one, &beta, y.data(), &one, 1);
    };
  };
  compare(state, call(f), o ? std::function<void()>(call(o)) : std::function<void()>(),
          r ? std::function<void()>(call(r)) : std::function<void()>(), 2.0 * n * n);
}
void BM_sgemv(benchmark::State& state) {
  BM_gemv<float>(state);
}

// ---- The level-2 table -------------------------------------------------------------------------

// The rows: each routine at every n. GEMV: alpha 0.5, beta 0.25; GER: alpha 1e-9 (A stays put
// over the calls); GEMM with k = 1, "N" "N", alpha 0.5, beta 1 (the update of a factorization)
// or 0.
enum l2_routine : int {
  kDgemvN,
  kDgemvT,
  kDger,
  kZgemvN,
  kZgemvT,
  kZgemvC,
  kZgeru,
  kZgerc,
  kDgemmK1,
  kDgemmK1Beta0,
  kZgemmK1,
  kZgemmK1Beta0,
  kL2Count
};
constexpr const char* kL2Names[kL2Count] = {
    "dgemv_n", "dgemv_t", "dger",     "zgemv_n",        "zgemv_t",  "zgemv_c",
    "zgeru",   "zgerc",   "dgemm_k1", "dgemm_k1_beta0", "zgemm_k1", "zgemm_k1_beta0"};
constexpr const char* kL2ChildVar = "YLA_L2_BENCH_CHILD";

using ger_fn = void (*)(const i32*, const i32*, const double*, const double*, const i32*,
                        const double*, const i32*, double*, const i32*);
using zger_fn = void (*)(const i32*, const i32*, const c16*, const c16*, const i32*, const c16*,
                         const i32*, c16*, const i32*);

struct l2_problem {
  int r;
  i32 n;
  bool cplx;
  std::vector<double> a, x, y;  // doubles, or complex values as pairs of doubles
  l2_problem(int r_, i32 n_)
      : r(r_), n(n_), cplx(r_ >= kZgemvN && r_ != kDgemmK1 && r_ != kDgemmK1Beta0) {
    const std::size_t parts = cplx ? 2 : 1;
    a = values<double>(parts * n * n, 1.0);
    x = values<double>(parts * n, 2.0);
    y = values<double>(parts * n, 1.0);
  }
  double flops() const { return (cplx ? 8.0 : 2.0) * n * n; }
  // The routine's name in OpenBLAS or reference BLAS, and ours.
  const char* peer_name() const {
    static constexpr const char* names[kL2Count] = {"dgemv_", "dgemv_", "dger_",  "zgemv_",
                                                    "zgemv_", "zgemv_", "zgeru_", "zgerc_",
                                                    "dgemm_", "dgemm_", "zgemm_", "zgemm_"};
    return names[r];
  }
  const char* our_name() const {
    static constexpr const char* names[kL2Count] = {
        "__f___qv_pp_dgemv_", "__f___qv_pp_dgemv_", "__f___qv_pp_dger_",  "__f___qv_pp_zgemv_",
        "__f___qv_pp_zgemv_", "__f___qv_pp_zgemv_", "__f___qv_pp_zgeru_", "__f___qv_pp_zgerc_",
        "__f95_dgemm_",       "__f95_dgemm_",       "__f95_zgemm_",       "__f95_zgemm_"};
    return names[r];
  }
  void call(void* f) {
    static const i32 one = 1;
    static const char letters[] = "NNTNTCNN";
    const char* trans = letters + (r < kL2Count - 4 ? r : 0);
    auto zv = [](std::vector<double>& v) { return reinterpret_cast<c16*>(v.data()); };
    const c16 zalpha = {0.5, -0.25}, zbeta = {0.25, 0.5}, zsmall = {1e-9, 1e-9};
    const double alpha = 0.5, beta = 0.25, small = 1e-9;
    switch (r) {
      case kDgemvN:
      case kDgemvT:
        reinterpret_cast<gemv_fn<double>>(f)(trans, &n, &n, &alpha, a.data(), &n, x.data(), &one,
                                             &beta, y.data(), &one, 1);
        break;
      case kDger:
        reinterpret_cast<ger_fn>(f)(&n, &n, &small, x.data(), &one, y.data(), &one, a.data(), &n);
        break;
      case kZgemvN:
      case kZgemvT:
      case kZgemvC:
        reinterpret_cast<gemv_fn<c16>>(f)(trans, &n, &n, &zalpha, zv(a), &n, zv(x), &one, &zbeta,
                                          zv(y), &one, 1);
        break;
      case kZgeru:
      case kZgerc:
        reinterpret_cast<zger_fn>(f)(&n, &n, &zsmall, zv(x), &one, zv(y), &one, zv(a), &n);
        break;
      default: {
        // C (in a) := alpha x y' + beta C, x n by 1 and y 1 by n.
        static const double b[2][2] = {{1.0, 0.0}, {0.0, 0.0}};
        const bool b0 = r == kDgemmK1Beta0 || r == kZgemmK1Beta0;
        const void* al = cplx ? static_cast<const void*>(&zalpha) : &alpha;
        reinterpret_cast<peers::gemm_fn>(f)("N", "N", &n, &n, &one, al, x.data(), &n, y.data(),
                                            &one, b[b0], a.data(), &n, 1, 1);
      }
    }
  }
  // GFLOP/s of each routine: the best of at least `reps` timed batches of about two million
  // flops each, and about `budget` seconds in all, the routines taking turns.
  std::vector<double> rates(const std::vector<void*>& fns, int reps, double budget) {
    const int batch = std::max(1, int(2e6 / flops()));
    return bench::gflops(*this, fns,
                         {.batch = batch, .rounds = reps, .budget = budget, .max_rounds = 400});
  }
};

// In the child: time ours and OpenBLAS in turns on the row named in the environment, print both
// GFLOP/s, leave.
// The job: routine (l2_routine), n.
[[maybe_unused]] const bool l2_child_done = bench::serve_child<2>(
    kL2ChildVar, [](const std::array<int, 2>& job) -> std::optional<std::pair<double, double>> {
      l2_problem pr(job[0], job[1]);
      void* mine = hidden::find(YLA2_LIB_PATH, pr.our_name());
      void* ob = routine<void*>(kOpenBlas, pr.peer_name());
      if (mine == nullptr || ob == nullptr) return std::nullopt;
      const std::vector<double> rt = pr.rates({mine, ob}, 5, 0.4);
      return std::pair(rt[0], rt[1]);
    });

// Ours and OpenBLAS with OPENBLAS_CORETYPE set to `coretype` (null: removed), timed in a child
// process; {0, 0} when that fails.
std::pair<double, double> l2_child(const char* coretype, int r, i32 n) {
  return bench::child_rates(kL2ChildVar, {r, n}, coretype);
}

void BM_level2(benchmark::State& state) {
  const int r = static_cast<int>(state.range(0));
  const i32 n = static_cast<i32>(state.range(1));
  state.SetLabel(kL2Names[r]);
  l2_problem pr(r, n);
  void* mine = hidden::find(YLA2_LIB_PATH, pr.our_name());
  void* ref = routine<void*>(kRefBlas, pr.peer_name());
  if (mine == nullptr) {
    state.SkipWithError("routine not found in libyla2_isa");
    return;
  }
  std::vector<double> rt;
  for (auto _ : state) {
    rt = pr.rates({mine}, 5, 0.2);
    state.SetIterationTime(pr.flops() * 1e-9 / rt[0]);
  }
  state.counters["yla"] = rt[0];
  double best = 0.0;
  for (const char* form : {static_cast<const char*>(nullptr), "SkylakeX"}) {
    if (form != nullptr && !__builtin_cpu_supports("avx512f")) continue;
    const auto [ours_rate, theirs] = l2_child(form, r, n);
    if (theirs <= 0.0) continue;
    const std::string name = form ? "openblas_avx512" : "openblas";
    state.counters[name] = theirs;
    state.counters["x_" + name] = ours_rate / theirs;
    best = best == 0.0 ? ours_rate / theirs : std::min(best, ours_rate / theirs);
  }
  if (best > 0.0) state.counters["x_openblas_best"] = best;
  if (ref != nullptr) {
    const std::vector<double> rr = pr.rates({mine, ref}, 2, 0.0);
    state.counters["refblas"] = rr[1];
    state.counters["x_refblas"] = rr[0] / rr[1];
  }
}

void level2_rows(benchmark::internal::Benchmark* b) {
  for (int r = 0; r < kL2Count; ++r)
    for (int n : {64, 256, 1000, 4000}) b->Args({r, n});
  b->ArgNames({"routine", "n"})->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(BM_ddot)->Arg(1000)->Arg(4000)->UseManualTime();
BENCHMARK(BM_zdotc)->Arg(1000)->Arg(4000)->UseManualTime();
BENCHMARK(BM_sgemv)->Args({1000, 0})->Args({1000, 1})->UseManualTime();
BENCHMARK(BM_level2)->Apply(level2_rows);
