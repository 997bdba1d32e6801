// The kernel layer: MATMUL of shared read-only REAL(8) matrices through the GEMM entry point
// (small-dimension kernel or blocked driver by seed), and a GEMV on the caller's own vector.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "concurrency/row.hpp"

namespace blas_row_unit {

namespace {
using word_t = std::uintptr_t;
using i32 = std::int32_t;
}  // namespace

extern "C" {
void __f_matmul_a22_r8r8(word_t*, const word_t*, const word_t*);
void __f95_zgemv_(const char*, const i32*, const i32*, const void*, const void*, const i32*,
                  const void*, const i32*, const void*, void*, const i32*, std::size_t);
}

namespace {

std::vector<unsigned char> blas_row(int seed) {
  static const std::vector<double> shared = [] {
    std::vector<double> v(96 * 96);
    for (std::size_t k = 0; k < v.size(); ++k) v[k] = static_cast<double>(k % 13) * 0.25 - 1;
    return v;
  }();
  const word_t n = seed % 2 ? 3 : 64;  // small-dimension kernel or blocked driver
  const word_t da[5] = {reinterpret_cast<word_t>(shared.data()), 96, n, 8, 96 * 8};
  const word_t db[5] = {reinterpret_cast<word_t>(shared.data() + seed), n, 80, 8, 96 * 8};
  word_t r[8] = {};
  __f_matmul_a22_r8r8(r, da, db);
  std::vector<unsigned char> bytes;
  concurrency::take_result(bytes, r, 2, 8);
  // y := A x + y on a COMPLEX(8) view of the shared data, y the call's own.
  std::vector<double> y(2 * 40, 0.5 * seed);
  const double alpha[2] = {1, -0.5}, beta[2] = {0.25, 0};
  const i32 m = 40, cols = 30, lda = 48, inc = 1;
  __f95_zgemv_("N", &m, &cols, alpha, shared.data(), &lda, shared.data() + 2 * seed, &inc, beta,
               y.data(), &inc, 1);
  concurrency::append(bytes, y.data(), y.size() * sizeof(double));
  return bytes;
}

}  // namespace

YLA_CONCURRENCY_ROW("blas", blas_row);

}  // namespace blas_row_unit
