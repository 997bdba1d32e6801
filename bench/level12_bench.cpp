// The level-1/2 kernels against OpenBLAS (serial build) and reference BLAS, opened by path, on
// the same data in the same run. Each iteration times ours, OpenBLAS and reference in turn; the
// reported time is ours, the counters "vs_openblas" and "vs_reference" are our time over theirs
// (below 1: ours is faster).
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "bench/peers.hpp"
#include "common/kinds.hpp"
#include "kernels/level12/level12.hpp"
#include "tests/common/hidden.hpp"

namespace {

using i32 = std::int32_t;
using c16 = yla::c16;
using clock_type = std::chrono::steady_clock;

void* open_lib(const char* path) {
  return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}
void* openblas() {
  static void* h = open_lib(peers::kOpenBlas);
  return h;
}
void* refblas() {
  static void* h = open_lib(peers::kRefBlas);
  return h;
}
template <class F>
F sym(void* h, const char* name) {
  return h ? reinterpret_cast<F>(dlsym(h, name)) : nullptr;
}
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
  auto o = sym<dot_fn>(openblas(), "ddot_");
  auto r = sym<dot_fn>(refblas(), "ddot_");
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
  auto o = sym<zdot_ret_fn>(openblas(), "zdotc_");
  auto r = sym<zdot_ret_fn>(refblas(), "zdotc_");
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
  auto o = sym<gemv_fn<T>>(openblas(), dbl ? "dgemv_" : "sgemv_");
  auto r = sym<gemv_fn<T>>(refblas(), dbl ? "dgemv_" : "sgemv_");
  auto call = [&](gemv_fn<T> g) {
    return [&, g] {
      g(&trans, &n, &n, &alpha, a.data(), &n, x.data(), &one, &beta, y.data(), &one, 1);
    };
  };
  compare(state, call(f), o ? std::function<void()>(call(o)) : std::function<void()>(),
          r ? std::function<void()>(call(r)) : std::function<void()>(), 2.0 * n * n);
}
void BM_dgemv(benchmark::State& state) {
  BM_gemv<double>(state);
}
void BM_sgemv(benchmark::State& state) {
  BM_gemv<float>(state);
}

using ger_fn = void (*)(const i32*, const i32*, const double*, const double*, const i32*,
                        const double*, const i32*, double*, const i32*);
void BM_dger(benchmark::State& state) {
  const i32 n = static_cast<i32>(state.range(0)), one = 1;
  std::vector<double> a = values<double>(static_cast<std::size_t>(n) * n, 1.0);
  const auto x = values<double>(n, 2.0), y = values<double>(n, 1.0);
  const double alpha = 1e-9;
  auto f = ours<ger_fn>("__f___qv_pp_dger_");
  auto o = sym<ger_fn>(openblas(), "dger_");
  auto r = sym<ger_fn>(refblas(), "dger_");
  auto call = [&](ger_fn g) {
    return [&, g] { g(&n, &n, &alpha, x.data(), &one, y.data(), &one, a.data(), &n); };
  };
  compare(state, call(f), o ? std::function<void()>(call(o)) : std::function<void()>(),
          r ? std::function<void()>(call(r)) : std::function<void()>(), 2.0 * n * n);
}

}  // namespace

BENCHMARK(BM_ddot)->Arg(1000)->Arg(4000)->UseManualTime();
BENCHMARK(BM_zdotc)->Arg(1000)->Arg(4000)->UseManualTime();
BENCHMARK(BM_dgemv)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({4000, 0})
    ->Args({4000, 1})
    ->UseManualTime();
BENCHMARK(BM_sgemv)->Args({1000, 0})->Args({1000, 1})->UseManualTime();
BENCHMARK(BM_dger)->Arg(1000)->Arg(4000)->UseManualTime();
