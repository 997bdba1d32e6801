// The BLAS-style entry points and a MATMUL of two REAL(8) matrices through the kernel layer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
using word_t = std::uintptr_t;
using i32 = std::int32_t;
}  // namespace

extern "C" {
void __f95_dgemm_(const char*, const char*, const i32*, const i32*, const i32*, const double*,
                  const double*, const i32*, const double*, const i32*, const double*, double*,
                  const i32*, std::size_t, std::size_t);
void __f95_dgemv_(const char*, const i32*, const i32*, const double*, const double*, const i32*,
                  const double*, const i32*, const double*, double*, const i32*, std::size_t);
void __f_matmul_a22_r8r8(word_t*, const word_t*, const word_t*);
}

void example_blas() {
  // C = 2 A B + C with A 2 by 3, B 3 by 2.
  const double a[6] = {1, 2, 3, 4, 5, 6}, b[6] = {1, 0, -1, 2, 1, 0};
  double c[4] = {1, 1, 1, 1};
  const i32 m = 2, n = 2, k = 3;
  const double alpha = 2, beta = 1;
  __f95_dgemm_("N", "N", &m, &n, &k, &alpha, a, &m, b, &k, &beta, c, &m, 1, 1);
  std::printf("DGEMM: C = 2 A B + C = [%g %g; %g %g]\n", c[0], c[2], c[1], c[3]);

  // y = A^T x.
  const double x[2] = {1, -1};
  double y[3];
  const i32 one = 1;
  const double zero = 0, unit = 1;
  __f95_dgemv_("T", &m, &k, &unit, a, &m, x, &one, &zero, y, &one, 1);
  std::printf("DGEMV: A^T x = [%g, %g, %g]\n", y[0], y[1], y[2]);

  // MATMUL(A, B) through descriptors: the result is 2 by 2.
  const word_t da[5] = {reinterpret_cast<word_t>(a), 2, 3, 8, 16};
  const word_t db[5] = {reinterpret_cast<word_t>(b), 3, 2, 8, 24};
  word_t r[8] = {};
  __f_matmul_a22_r8r8(r, da, db);
  const auto* p = reinterpret_cast<const double*>(r[0]);
  std::printf("MATMUL(A, B) of REAL(8) = [%g %g; %g %g] (%zu by %zu)\n", p[0], p[2], p[1], p[3],
              static_cast<std::size_t>(r[1]), static_cast<std::size_t>(r[2]));
  std::free(reinterpret_cast<void*>(r[0]));
}
