// The blocked GEMM drivers against OpenBLAS (serial; as it dispatches itself on this processor
// and, in a child process, with its AVX-512 kernels forced by OPENBLAS_CORETYPE=SkylakeX), BLIS
// and reference BLAS, in the same run, on the same column-major operands (C := A*B + C, "N" "N",
// alpha 1, beta 1). Each library is opened by its full path; ours is the internal driver of
// libyla2_isa, found in its symbol table. One row per precision and shape, with GFLOP/s of each
// (the best of several timed calls after a warm-up call: the machine is shared) and ours over
// each peer. Ours and a peer take turns call by call, so that both see the same load; the ratio
// to the AVX-512 OpenBLAS comes from the child process, where ours is timed again beside it.
// Reference BLAS runs up to n = 1000 and on the panels only.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/peers.hpp"
#include "tests/common/hidden.hpp"

extern char** environ;

namespace {

using i32 = std::int32_t;

using peers::gemm_fn;

using peers::kBlis;
using peers::kOpenBlas;
using peers::kRefBlas;
constexpr const char* kChildVar = "YLA_GEMM_BENCH_CHILD";

// Precision: 0 d, 1 s, 2 z, 3 c.
constexpr const char* kPrefix = "dszc";
constexpr int kElem[4] = {8, 4, 16, 8};
constexpr int kParts[4] = {1, 1, 2, 2};

gemm_fn peer(const char* path, int prec) {
  void* h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) return nullptr;
  const std::string name = std::string(1, kPrefix[prec]) + "gemm_";
  return reinterpret_cast<gemm_fn>(dlsym(h, name.c_str()));
}

gemm_fn ours(int prec) {
  const std::string name = std::string("__f___qv_pp_") + kPrefix[prec] + "gemm_";
  return hidden::function<gemm_fn>(YLA2_LIB_PATH, name.c_str());
}

struct problem {
  int prec;
  i32 m, n, k;
  std::vector<char> a, b, c;
  problem(int p, i32 m_, i32 n_, i32 k_) : prec(p), m(m_), n(n_), k(k_) {
    a.resize(std::size_t(m) * k * kElem[p] + 64);
    b.resize(std::size_t(k) * n * kElem[p] + 64);
    c.resize(std::size_t(m) * n * kElem[p] + 64);
    fill(a, 1);
    fill(b, 2);
    fill(c, 3);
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
  void call(gemm_fn f) {
    static const double one[2] = {1.0, 0.0};
    static const float onef[2] = {1.0f, 0.0f};
    const void* unit = prec == 0 || prec == 2 ? static_cast<const void*>(one) : onef;
    f("N", "N", &m, &n, &k, unit, base(a), &m, base(b), &k, unit, base(c), &m, 1, 1);
  }
  // GFLOP/s of each routine: the best of at least `reps` calls each (and about `budget`
  // seconds in all), the routines taking turns so that each sees the same load on the machine.
  std::vector<double> rates(const std::vector<gemm_fn>& fns, int reps, double budget) {
    std::vector<double> best(fns.size(), 1e30);
    for (gemm_fn f : fns) call(f);
    double total = 0.0;
    for (int r = 0; r < reps || (total < budget && r < 40); ++r)
      for (std::size_t i = 0; i < fns.size(); ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        call(fns[i]);
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        best[i] = std::min(best[i], s);
        total += s;
      }
    for (double& s : best) s = flops() / s * 1e-9;
    return best;
  }
};

// In the child: time ours and OpenBLAS in turns on the problem named in the environment,
// print both GFLOP/s, leave.
[[maybe_unused]] const bool child_done = [] {
  const char* spec = std::getenv(kChildVar);
  if (spec == nullptr) return false;
  int p = 0, m = 0, n = 0, k = 0;
  if (std::sscanf(spec, "%d,%d,%d,%d", &p, &m, &n, &k) != 4) _exit(2);
  gemm_fn mine = ours(p), ob = peer(kOpenBlas, p);
  if (mine == nullptr || ob == nullptr) _exit(3);
  problem pr(p, m, n, k);
  const std::vector<double> r = pr.rates({mine, ob}, 5, 1.0);
  std::printf("%.6f %.6f\n", r[0], r[1]);
  std::fflush(stdout);
  _exit(0);
}();

// Ours and OpenBLAS with its SkylakeX (AVX-512) kernels, timed in a child process of this
// program; {0, 0} when that fails.
std::pair<double, double> openblas_avx512(int prec, i32 m, i32 n, i32 k) {
  char spec[64];
  std::snprintf(spec, sizeof spec, "%d,%d,%d,%d", prec, m, n, k);
  int fd[2];
  if (pipe(fd) != 0) return {0.0, 0.0};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fd[1], 1);
    close(fd[0]);
    setenv(kChildVar, spec, 1);
    setenv("OPENBLAS_CORETYPE", "SkylakeX", 1);
    execl("/proc/self/exe", "yla_bench", static_cast<char*>(nullptr));
    _exit(4);
  }
  close(fd[1]);
  char buf[128] = {};
  const ssize_t got = read(fd[0], buf, sizeof buf - 1);
  close(fd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  double mine = 0.0, theirs = 0.0;
  if (got <= 0 || std::sscanf(buf, "%lf %lf", &mine, &theirs) != 2) return {0.0, 0.0};
  return {mine, theirs};
}

void BM_gemm(benchmark::State& state) {
  const int prec = static_cast<int>(state.range(0));
  const i32 m = static_cast<i32>(state.range(1)), n = static_cast<i32>(state.range(2)),
            k = static_cast<i32>(state.range(3));
  setenv("OPENBLAS_NUM_THREADS", "1", 1);
  setenv("BLIS_NUM_THREADS", "1", 1);
  setenv("OMP_NUM_THREADS", "1", 1);
  problem pr(prec, m, n, k);
  gemm_fn mine = ours(prec), ob = peer(kOpenBlas, prec), bl = peer(kBlis, prec),
          ref = (std::max(m, n) <= 1000 || k <= 64) ? peer(kRefBlas, prec) : nullptr;
  if (mine == nullptr) {
    state.SkipWithError("driver not found in libyla2_isa");
    return;
  }
  std::vector<gemm_fn> fns = {mine};
  if (ob != nullptr) fns.push_back(ob);
  if (bl != nullptr) fns.push_back(bl);
  std::vector<double> r;
  for (auto _ : state) {
    r = pr.rates(fns, 5, 2.0);
    state.SetIterationTime(pr.flops() * 1e-9 / r[0]);
  }
  state.counters["yla"] = r[0];
  auto report = [&](const char* name, double ours_rate, double theirs) {
    if (theirs <= 0.0) return;
    state.counters[name] = theirs;
    state.counters[std::string("x_") + name] = ours_rate / theirs;
  };
  std::size_t next = 1;
  if (ob != nullptr) report("openblas", r[0], r[next++]);
  if (bl != nullptr) report("blis", r[0], r[next++]);
  if (__builtin_cpu_supports("avx512f")) {
    const auto [mine_child, theirs_child] = openblas_avx512(prec, m, n, k);
    report("openblas_avx512", mine_child, theirs_child);
  }
  if (ref != nullptr) {
    const std::vector<double> rr = pr.rates({mine, ref}, 2, 0.0);
    report("refblas", rr[0], rr[1]);
  }
}

void shapes(benchmark::internal::Benchmark* b) {
  for (int prec = 0; prec < 4; ++prec) {
    for (int n : {64, 256, 1000, 2000}) b->Args({prec, n, n, n});
    b->Args({prec, 2000, 2000, 64});
  }
  b->ArgNames({"prec", "m", "n", "k"})
      ->UseManualTime()
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_gemm)->Apply(shapes);
