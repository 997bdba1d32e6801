// Preloaded into the reference BLAS test programs: their GEMM and GEMV calls land on our entry
// points. Everything else they call stays with the BLAS they were linked with.
#include <cstddef>
#include <cstdint>

using i32 = std::int32_t;

#define GEMM_ARGS(T)                                                                        \
  const char *ta, const char *tb, const i32 *m, const i32 *n, const i32 *k, const T *alpha, \
      const T *a, const i32 *lda, const T *b, const i32 *ldb, const T *beta, T *c,          \
      const i32 *ldc, std::size_t la, std::size_t lb
#define GEMV_ARGS(T)                                                                           \
  const char *t, const i32 *m, const i32 *n, const T *alpha, const T *a, const i32 *lda,      \
      const T *x, const i32 *incx, const T *beta, T *y, const i32 *incy, std::size_t lt

#define ROUTE(p, T)                                                                          \
  extern "C" void __f95_##p##gemm_(GEMM_ARGS(T));                                           \
  extern "C" void __f95_##p##gemv_(GEMV_ARGS(T));                                           \
  extern "C" void p##gemm_(GEMM_ARGS(T)) {                                                  \
    __f95_##p##gemm_(ta, tb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc, la, lb);         \
  }                                                                                          \
  extern "C" void p##gemv_(GEMV_ARGS(T)) {                                                  \
    __f95_##p##gemv_(t, m, n, alpha, a, lda, x, incx, beta, y, incy, lt);                   \
  }

struct complex4 {
  float re, im;
};
struct complex8 {
  double re, im;
};
ROUTE(s, float)
ROUTE(d, double)
ROUTE(c, complex4)
ROUTE(z, complex8)
