// GEMM against OpenBLAS (serial), BLIS and reference BLAS in the same run, on the same
// column-major operands (C := A*B, "N" "N", alpha 1, beta 0), through the exported entry points.
// One row per precision and shape: the square sizes from 4 to 2000, an odd depth and the thin
// shapes of blocked factorizations, with GFLOP/s of each library and ours over each (above 1: ours
// is faster).
//
// OpenBLAS picks its kernels when it loads, from the processor or from OPENBLAS_CORETYPE, so each
// of its three forms is timed in a child process (this program run again) that sets or removes
// that variable before it opens the library, and times ours beside it there:
//   openblas         as it dispatches itself on this processor (the variable removed)
//   openblas_avx512  its SkylakeX (AVX-512) kernels
//   openblas_avx2    its Haswell (AVX2) kernels, against ours capped at AVX2 (yla_avx2)
// x_openblas_best is ours over the faster of the first two. BLIS and reference BLAS are timed in
// this process; reference BLAS only up to 1001 cubed. Each routine's rate is the best of several
// timed batches (the machine is shared), the routines taking turns batch by batch so that each
// sees the same load; the largest problems run one timed call each. A second table does the same
// for small REAL(8) products (square, and four rows) in every transposition case, with alpha 1
// and another value (small scaled products stage alpha*op(B) first), and for small COMPLEX(8)
// and COMPLEX(4) squares in the cases without conjugation; a third times ours alone at depths
// 1000, 1001 and 1003 in every transposition case.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/peers.hpp"
#include "bench/timing.hpp"
#include "tests/common/hidden.hpp"

namespace {

using i32 = std::int32_t;

using peers::gemm_fn;

using peers::kBlis;
using peers::kOpenBlas;
using peers::kRefBlas;
constexpr const char* kChildVar = "YLA_GEMM_BENCH_CHILD";

// Transposition cases, numbered as the benchmarks' "case" argument.
constexpr const char* kCases[] = {"NN", "NT", "TN", "TT", "CN", "CT", "NC", "TC", "CC"};

// Precision: 0 d, 1 s, 2 z, 3 c.
constexpr const char* kPrefix = "dszc";
constexpr int kElem[4] = {8, 4, 16, 8};
constexpr int kParts[4] = {1, 1, 2, 2};

// OpenBLAS's forms: the core type each child sets (null: removed) and the level ours is capped
// at beside it (-1: none).
struct openblas_form {
  const char* name;
  const char* coretype;
  int our_level;
};
constexpr openblas_form kForms[3] = {{"openblas", nullptr, -1},
                                     {"openblas_avx512", "SkylakeX", -1},
                                     {"openblas_avx2", "Haswell", 2}};

gemm_fn peer(const char* path, int prec) {
  const std::string name = std::string(1, kPrefix[prec]) + "gemm_";
  return peers::routine<gemm_fn>(path, name.c_str());
}

gemm_fn ours(int prec) {
  const std::string name = std::string("__f95_") + kPrefix[prec] + "gemm_";
  return hidden::function<gemm_fn>(YLA2_LIB_PATH, name.c_str());
}

// Caps our kernels at an instruction-set level (0 scalar, 1 SSE2, 2 AVX2, 3 AVX-512).
void cap_ours(int level) {
  auto set = hidden::function<int (*)(int)>(YLA2_LIB_PATH, "yla_isa_cap");
  if (set != nullptr) set(level);
}

struct problem {
  int prec;
  i32 m, n, k;
  std::vector<char> a, b, c;
  const char* form = "NN";  // transposition letters of A and B
  double alpha_re = 1.0, alpha_im = 0.0;
  problem(int p, i32 m_, i32 n_, i32 k_) : prec(p), m(m_), n(n_), k(k_) {
    a.resize(std::size_t(m) * k * kElem[p] + 64);
    b.resize(std::size_t(k) * n * kElem[p] + 64);
    c.resize(std::size_t(m) * n * kElem[p] + 64);
    fill(a, 1);
    fill(b, 2);
    fill(c, 3);
  }
  // Case c of kCases, with alpha 1 or (scaled) another value.
  problem(int p, i32 m_, i32 n_, i32 k_, int c, bool scaled) : problem(p, m_, n_, k_) {
    form = kCases[c];
    if (scaled) alpha_re = 0.6875, alpha_im = -0.8125;
  }
  int case_number() const {
    int c = 0;
    while (std::strcmp(kCases[c], form) != 0) ++c;
    return c;
  }
  void fill(std::vector<char>& v, unsigned seed) const {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const std::size_t count = (v.size() - 64) / kElem[prec] * kParts[prec];
    char* p = base(v);
    for (std::size_t i = 0; i < count; ++i) {
      if (prec == 0 || prec == 2)
        reinterpret_cast<double*>(p)[i] = u(rng);
      else
        reinterpret_cast<float*>(p)[i] = static_cast<float>(u(rng));
    }
  }
  static char* base(std::vector<char>& v) {
    return v.data() + (64 - reinterpret_cast<std::uintptr_t>(v.data()) % 64) % 64;
  }
  double flops() const { return (kParts[prec] == 2 ? 8.0 : 2.0) * m * n * k; }
  bool large() const { return flops() > 4e9; }
  void call(gemm_fn f) {
    static const double zero[2] = {0.0, 0.0};
    static const float zerof[2] = {0.0f, 0.0f};
    const double al[2] = {alpha_re, alpha_im};
    const float alf[2] = {float(alpha_re), float(alpha_im)};
    const bool dbl = prec == 0 || prec == 2;
    const void* alpha = dbl ? static_cast<const void*>(al) : alf;
    const void* beta = dbl ? static_cast<const void*>(zero) : zerof;
    const i32 lda = form[0] == 'N' ? m : k, ldb = form[1] == 'N' ? k : n;
    f(form, form + 1, &m, &n, &k, alpha, base(a), &lda, base(b), &ldb, beta, base(c), &m, 1, 1);
  }
  // GFLOP/s of each routine: the best of at least `reps` timed batches each (and about `budget`
  // seconds in all), the routines taking turns. A batch is enough calls for about a million
  // flops; the large problems run one call per batch and no warm-up call.
  std::vector<double> rates(const std::vector<gemm_fn>& fns, int reps, double budget) {
    const int batch = std::max(1, int(1e6 / flops()));
    if (large()) return bench::gflops(*this, fns, {.batch = batch, .warm = false});
    return bench::gflops(*this, fns,
                         {.batch = batch, .rounds = reps, .budget = budget, .max_rounds = 200});
  }
};

// In the child: time ours (capped as asked) and OpenBLAS in turns on the problem named in the
// environment, print both GFLOP/s, leave.
// The job: precision, m, n, k, the level ours is capped at (-1: none), case number, alpha 1 or not.
[[maybe_unused]] const bool child_done = bench::serve_child<7>(
    kChildVar, [](const std::array<int, 7>& job) -> std::optional<std::pair<double, double>> {
      const auto [p, m, n, k, level, c, scaled] = job;
      if (level >= 0) cap_ours(level);
      gemm_fn mine = ours(p), ob = peer(kOpenBlas, p);
      if (mine == nullptr || ob == nullptr) return std::nullopt;
      problem pr(p, m, n, k, c, scaled != 0);
      const std::vector<double> r = pr.rates({mine, ob}, 5, 0.3);
      return std::pair(r[0], r[1]);
    });

// Ours and one form of OpenBLAS, timed in a child process of this program; {0, 0} when that
// fails.
std::pair<double, double> openblas_child(const openblas_form& form, const problem& pr) {
  return bench::child_rates(
      kChildVar,
      {pr.prec, pr.m, pr.n, pr.k, form.our_level, pr.case_number(), int(pr.alpha_re != 1.0)},
      form.coretype);
}

// Ours against every peer on pr, the counters as the head of this file gives them.
void against_peers(benchmark::State& state, problem& pr) {
  const int prec = pr.prec;
  setenv("OPENBLAS_NUM_THREADS", "1", 1);
  setenv("BLIS_NUM_THREADS", "1", 1);
  setenv("OMP_NUM_THREADS", "1", 1);
  gemm_fn mine = ours(prec), bl = peer(kBlis, prec),
          ref = double(pr.m) * pr.n * pr.k <= 1001.0 * 1001 * 1001 ? peer(kRefBlas, prec) : nullptr;
  if (mine == nullptr) {
    state.SkipWithError("GEMM entry not found in libyla2_isa");
    return;
  }
  std::vector<gemm_fn> fns = {mine};
  if (bl != nullptr) fns.push_back(bl);
  std::vector<double> r;
  for (auto _ : state) {
    r = pr.rates(fns, 5, 0.3);
    state.SetIterationTime(pr.flops() * 1e-9 / r[0]);
  }
  state.counters["yla"] = r[0];
  auto report = [&](const std::string& name, double ours_rate, double theirs) {
    if (theirs <= 0.0) return 0.0;
    state.counters[name] = theirs;
    state.counters["x_" + name] = ours_rate / theirs;
    return ours_rate / theirs;
  };
  double best = 0.0;
  for (const openblas_form& form : kForms) {
    if (form.coretype != nullptr && std::strcmp(form.coretype, "SkylakeX") == 0 &&
        !__builtin_cpu_supports("avx512f"))
      continue;
    const auto [mine_child, theirs] = openblas_child(form, pr);
    if (form.our_level >= 0) {
      if (mine_child > 0.0) state.counters["yla_avx2"] = mine_child;
      report(form.name, mine_child, theirs);
      continue;
    }
    const double x = report(form.name, mine_child, theirs);
    if (x > 0.0) best = best == 0.0 ? x : std::min(best, x);
  }
  if (best > 0.0) state.counters["x_openblas_best"] = best;
  if (bl != nullptr) report("blis", r[0], r[1]);
  if (ref != nullptr) {
    const std::vector<double> rr = pr.rates({mine, ref}, 2, 0.0);
    report("refblas", rr[0], rr[1]);
  }
}

void BM_gemm(benchmark::State& state) {
  problem pr(static_cast<int>(state.range(0)), static_cast<i32>(state.range(1)),
             static_cast<i32>(state.range(2)), static_cast<i32>(state.range(3)));
  against_peers(state, pr);
}

// Names the arguments of b's rows, each run once and timed by hand (the rates are counters).
void timed_rows(benchmark::internal::Benchmark* b, const std::vector<std::string>& names) {
  b->ArgNames(names)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);
}

// A small product of precision prec, m by n by n, in one transposition case, alpha 1 or not
// (arguments 1 to 3: n, case number in kCases, alpha 1 or not).
void small_product(benchmark::State& state, int prec, i32 m) {
  const i32 n = static_cast<i32>(state.range(1));
  problem pr(prec, m, n, n, static_cast<int>(state.range(2)), state.range(3) != 0);
  against_peers(state, pr);
}

// The small REAL(8) products (argument 0: m).
void BM_gemm_small(benchmark::State& state) {
  small_product(state, 0, static_cast<i32>(state.range(0)));
}

// The small complex squares, where the unstaged complex tiles run (argument 0: precision, 2
// COMPLEX(8) or 3 COMPLEX(4)).
void BM_gemm_small_complex(benchmark::State& state) {
  small_product(state, static_cast<int>(state.range(0)), static_cast<i32>(state.range(1)));
}

// Square from 16 to 64, and four rows by as many columns (AVX-512 takes two columns to a vector).
void small_shapes(benchmark::internal::Benchmark* b) {
  for (int n : {16, 32, 64})
    for (int m : {n, 4})
      for (int c = 0; c < 4; ++c)
        for (int alpha : {0, 1}) b->Args({m, n, c, alpha});
  timed_rows(b, {"m", "n", "case", "alpha"});
}

// COMPLEX(8) and COMPLEX(4), 16 and 64 cubed, the four cases without conjugation.
void small_complex_shapes(benchmark::internal::Benchmark* b) {
  for (int prec : {2, 3})
    for (int n : {16, 64})
      for (int c = 0; c < 4; ++c)
        for (int alpha : {0, 1}) b->Args({prec, n, c, alpha});
  timed_rows(b, {"prec", "n", "case", "alpha"});
}

void shapes(benchmark::internal::Benchmark* b) {
  for (int prec : {0, 2, 1, 3}) {
    for (int n : {4, 8, 16, 32, 64, 128, 256, 1000, 1001, 2000}) b->Args({prec, n, n, n});
    b->Args({prec, 1000, 1000, 1003});  // a depth not a multiple of 4
    b->Args({prec, 1000, 1000, 32});
    b->Args({prec, 1000, 1000, 64});
    b->Args({prec, 1000, 64, 1000});
    b->Args({prec, 64, 1000, 64});
  }
  timed_rows(b, {"prec", "m", "n", "k"});
}

// The cost of a depth that is not a multiple of the kernels' step: ours alone at m = n and depth
// 1000, 1001 and 1003, in one transposition case, with alpha 1 or another value (arguments:
// precision, m = n, case number in kCases, alpha 1 or not), the three problems timed in
// turns; x_k1001 and x_k1003 are their rates over the rate at depth 1000.
void BM_gemm_depth(benchmark::State& state) {
  const int prec = static_cast<int>(state.range(0));
  const i32 n = static_cast<i32>(state.range(1));
  gemm_fn mine = ours(prec);
  if (mine == nullptr) {
    state.SkipWithError("GEMM entry not found in libyla2_isa");
    return;
  }
  constexpr i32 kDepths[3] = {1000, 1001, 1003};
  std::vector<problem> prs;
  for (i32 k : kDepths) {
    prs.emplace_back(prec, n, n, k, static_cast<int>(state.range(2)), state.range(3) != 0);
  }
  std::vector<double> best(3, 1e30);
  for (auto _ : state) {
    const int batch = std::max(1, int(1e6 / prs[0].flops()));
    best = bench::best_seconds(3, {.batch = batch, .rounds = 15},
                               [&](std::size_t i) { prs[i].call(mine); });
    state.SetIterationTime(best[0]);
  }
  for (int i = 0; i < 3; ++i) {
    const double rate = prs[i].flops() / best[i] * 1e-9;
    state.counters["yla_k" + std::to_string(kDepths[i])] = rate;
    if (i > 0)
      state.counters["x_k" + std::to_string(kDepths[i])] =
          best[0] / best[i] * prs[i].flops() / prs[0].flops();
  }
}

void depth_shapes(benchmark::internal::Benchmark* b) {
  for (int prec : {0, 2})
    for (int n : {64, 512})
      for (int form = 0; form < (prec == 0 ? 4 : 9); ++form)
        for (int alpha : {0, 1}) b->Args({prec, n, form, alpha});
  timed_rows(b, {"prec", "n", "case", "alpha"});
}

}  // namespace

BENCHMARK(BM_gemm)->Apply(shapes);
BENCHMARK(BM_gemm_small)->Apply(small_shapes);
BENCHMARK(BM_gemm_small_complex)->Apply(small_complex_shapes);
BENCHMARK(BM_gemm_depth)->Apply(depth_shapes);
