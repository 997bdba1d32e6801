// Blocked GEMM: the REAL(8) driver on shared read-only A and B, into a C of the call's own, with a
// seed-dependent transposition case and size (every fringe, the SIMD kernels where present). The
// driver is internal to libyla2_isa: it is found in the symbol table of the library that holds
// an exported entry point of ours.
#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "common/hidden.hpp"
#include "concurrency/row.hpp"

namespace gemm_row_unit {

extern "C" std::int32_t __f_all_s1_l4(const std::uintptr_t*);

namespace {

using i32 = std::int32_t;
using dgemm_fn = void (*)(const char*, const char*, const i32*, const i32*, const i32*,
                          const double*, const double*, const i32*, const double*, const i32*,
                          const double*, double*, const i32*, std::size_t, std::size_t);

dgemm_fn driver() {
  static const dgemm_fn f = [] {
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&__f_all_s1_l4), &info);
    return hidden::function<dgemm_fn>(info.dli_fname, "__f___qv_pp_dgemm_");
  }();
  return f;
}

std::vector<unsigned char> gemm_row(int seed) {
  constexpr i32 kMax = 48;
  static const std::vector<double> shared = [] {
    std::vector<double> v(2 * kMax * kMax);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = 0.001 * double((i * 7919) % 1009) - 0.5;
    return v;
  }();
  const i32 m = 29 + seed, n = 41 - seed, k = 33 + 2 * seed, ld = kMax;
  const char ta[2] = {seed % 2 ? 'T' : 'N', 0}, tb[2] = {seed % 3 ? 'N' : 'T', 0};
  std::vector<double> c(std::size_t(ld) * n);
  for (std::size_t i = 0; i < c.size(); ++i) c[i] = double(i % 17) - 8.0;
  const double alpha = 0.75, beta = -1.5;
  driver()(ta, tb, &m, &n, &k, &alpha, shared.data(), &ld, shared.data() + kMax * kMax, &ld, &beta,
           c.data(), &ld, 1, 1);
  std::vector<unsigned char> bytes(c.size() * sizeof(double));
  std::memcpy(bytes.data(), c.data(), bytes.size());
  return bytes;
}

}  // namespace

YLA_CONCURRENCY_ROW("gemm", gemm_row);

}  // namespace gemm_row_unit
