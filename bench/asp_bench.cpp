// The small-dimension GEMM kernels against OpenBLAS (serial, opened by its full path) in the same
// run, on the same column-major operands: one of m, n and k is 1, 2 or 3, the other two 16 to
// 1000, for a few letter pairs. Ours is the internal kernel of libyla2_isa, found in its symbol
// table (the real kernels hand one row, one column and k = 1 to the level-1/2 kernels, as the
// entry points would). Reported time is ours; the counters give OpenBLAS's time and the ratio
// ours/OpenBLAS (below 1: ours is faster). Each time is the best of several calls after a warm-up
// call, since the machine is shared.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/peers.hpp"
#include "bench/timing.hpp"
#include "tests/common/hidden.hpp"

namespace {

using i32 = std::int32_t;

using peers::gemm_fn;

using peers::kOpenBlas;

// Precision: 0 s, 1 d, 2 c, 3 z.
constexpr const char* kPrefix = "sdcz";
constexpr int kParts[4] = {1, 1, 2, 2};
constexpr bool kDouble[4] = {false, true, false, true};

gemm_fn openblas(int prec) {
  const std::string name = std::string(1, kPrefix[prec]) + "gemm_";
  return peers::routine<gemm_fn>(kOpenBlas, name.c_str());
}

gemm_fn ours(int prec) {
  const std::string name = std::string("__f___qv_pp_") + kPrefix[prec] + "gemm_asp_";
  return hidden::function<gemm_fn>(YLA2_LIB_PATH, name.c_str());
}

struct problem {
  int prec;
  char ta, tb;
  i32 m, n, k, lda, ldb, ldc;
  std::vector<double> a, b, c;  // storage of either element type
  problem(int p, char ta_, char tb_, i32 m_, i32 n_, i32 k_)
      : prec(p), ta(ta_), tb(tb_), m(m_), n(n_), k(k_) {
    lda = ta == 'N' ? m : k;
    ldb = tb == 'N' ? k : n;
    ldc = m;
    fill(a, std::size_t(m) * k, 1);
    fill(b, std::size_t(k) * n, 2);
    fill(c, std::size_t(m) * n, 3);
  }
  void fill(std::vector<double>& v, std::size_t elems, unsigned seed) const {
    const std::size_t parts = elems * kParts[prec];
    v.assign(parts, 0.0);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (std::size_t i = 0; i < parts; ++i) {
      if (kDouble[prec])
        v[i] = u(rng);
      else
        reinterpret_cast<float*>(v.data())[i] = static_cast<float>(u(rng));
    }
  }
  // Best seconds per call over at least 5 calls and about 0.1 s, after one warm-up call. alpha
  // and beta are general values, so that every path does its full arithmetic.
  double time(gemm_fn f) {
    const double alpha[2] = {0.75, 0.25}, beta[2] = {-0.5, 0.125};
    const float alphaf[2] = {0.75f, 0.25f}, betaf[2] = {-0.5f, 0.125f};
    const void* al = kDouble[prec] ? static_cast<const void*>(alpha) : alphaf;
    const void* be = kDouble[prec] ? static_cast<const void*>(beta) : betaf;
    auto call = [&] {
      f(&ta, &tb, &m, &n, &k, al, a.data(), &lda, b.data(), &ldb, be, c.data(), &ldc, 1, 1);
    };
    return bench::best_seconds(1, {.rounds = 5, .budget = 0.1, .max_rounds = 100000},
                               [&](std::size_t) { call(); })[0];
  }
};

// Arguments: precision, letter pair (index into kPairs), m, n, k.
constexpr const char* kPairs[] = {"NN", "TN", "NT", "TT", "CN"};

void BM_asp(benchmark::State& state) {
  const int prec = static_cast<int>(state.range(0));
  const char* pair = kPairs[state.range(1)];
  const i32 m = static_cast<i32>(state.range(2)), n = static_cast<i32>(state.range(3)),
            k = static_cast<i32>(state.range(4));
  setenv("OPENBLAS_NUM_THREADS", "1", 1);
  problem pr(prec, pair[0], pair[1], m, n, k);
  const gemm_fn mine = ours(prec), ob = openblas(prec);
  if (mine == nullptr) {
    state.SkipWithError("kernel not found in libyla2_isa");
    return;
  }
  double t = 0.0;
  for (auto _ : state) {
    t = pr.time(mine);
    state.SetIterationTime(t);
  }
  state.SetLabel(std::string(1, kPrefix[prec]) + pair);
  if (ob != nullptr) {
    const double theirs = pr.time(ob);
    state.counters["openblas_us"] = theirs * 1e6;
    state.counters["ours/openblas"] = t / theirs;
  }
}

void shapes(benchmark::internal::Benchmark* b) {
  for (int prec = 0; prec < 4; ++prec) {
    const bool complex = prec >= 2;
    // Letter pairs: the update form (N) and the dot form (T, or C for complex) of A.
    const int pairs[] = {0, complex ? 4 : 1, 2, 3};
    for (int pair : pairs)
      for (int small : {1, 2, 3})
        for (int big : {16, 64, 256, 1000}) {
          if (pair >= 2 && big != 256) continue;  // the B letters: one size
          b->Args({prec, pair, small, big, big});
          b->Args({prec, pair, big, small, big});
          b->Args({prec, pair, big, big, small});
        }
  }
  b->ArgNames({"prec", "pair", "m", "n", "k"})
      ->UseManualTime()
      ->Iterations(1)
      ->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(BM_asp)->Apply(shapes);
