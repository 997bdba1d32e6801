// Unaligned matrix-vector products in REAL(8) and COMPLEX(8).
//
// Unaligned matrix-vector products y := alpha op(A) x + beta y, REAL(8) and COMPLEX(8), with
// the loops of the classic reference routine (a column whose x element is zero is skipped).
//
//   form N:  DO j: IF (x(jx) /= 0) THEN temp = alpha*x(jx); DO i: y(i) = y(i) + temp*a(i,j)
//   T or C:  DO j: temp = 0; DO i: temp = temp + op(a(i,j))*x(i); y(jy) = y(jy) + alpha*temp
#include "kernels/unaligned/unaligned.hpp"

namespace {

using namespace yla::unaligned;

template <class T>
void gemv_don(const char* trans, std::int32_t m, std::int32_t n, const void* alpha_, const void* a,
              std::int32_t lda, const void* x, std::int32_t incx, const void* beta_, void* y,
              std::int32_t incy) {
  using E = elem<T>;
  const int f = form<T>(trans);
  const std::int32_t leny = f > 0 ? n : m, lenx = f > 0 ? m : n;
  const bool bad = f < 0 || m < 0 || n < 0 || lda < (m > 1 ? m : 1) || incx == 0 || incy == 0;
  if (bad) {
    // y is zeroed along its own increment (nothing when there is none or no element), so
    // that nothing outside the vector is written.
    if (incy == 0 || leny < 1) return;
    std::int64_t iy = yla::walk_origin(leny, incy);
    for (std::int32_t i = 0; i < leny; ++i, iy += incy) put<T>(y, iy, E::zero());
    return;
  }
  // alpha and beta are read only once the arguments have passed their checks.
  const T alpha = yla::load<T>(alpha_), beta = yla::load<T>(beta_);
  if (m == 0 || n == 0 || (E::is_zero(alpha) && E::is_one(beta))) return;
  const std::int64_t kx = yla::walk_origin(lenx, incx), ky = yla::walk_origin(leny, incy);
  if (!E::is_one(beta)) {
    std::int64_t iy = ky;
    for (std::int32_t i = 0; i < leny; ++i, iy += incy)
      put<T>(y, iy, E::is_zero(beta) ? E::zero() : E::mul(beta, get<T>(y, iy)));
  }
  if (E::is_zero(alpha)) return;
  const std::int64_t ld = lda;
  if (f == 0) {
    std::int64_t jx = kx;
    for (std::int32_t j = 0; j < n; ++j, jx += incx) {
      const T xj = get<T>(x, jx);
      if (E::is_zero(xj)) continue;
      const T temp = E::mul(alpha, xj);
      std::int64_t iy = ky;
      for (std::int32_t i = 0; i < m; ++i, iy += incy)
        put<T>(y, iy, E::add(get<T>(y, iy), E::mul(temp, get<T>(a, i + j * ld))));
    }
    return;
  }
  std::int64_t jy = ky;
  for (std::int32_t j = 0; j < n; ++j, jy += incy) {
    T temp = E::zero();
    std::int64_t ix = kx;
    for (std::int32_t i = 0; i < m; ++i, ix += incx) {
      T aij = get<T>(a, i + j * ld);
      if (f == 2) aij = E::conj(aij);
      temp = E::add(temp, E::mul(aij, get<T>(x, ix)));
    }
    put<T>(y, jy, E::add(get<T>(y, jy), E::mul(alpha, temp)));
  }
}

}  // namespace

YLA_INTERNAL void __f___qv_dgemv_don_(const char* trans, const std::int32_t* m,
                                      const std::int32_t* n, const void* alpha, const void* a,
                                      const std::int32_t* lda, const void* x,
                                      const std::int32_t* incx, const void* beta, void* y,
                                      const std::int32_t* incy) {
  gemv_don<double>(trans, *m, *n, alpha, a, *lda, x, *incx, beta, y, *incy);
}

YLA_INTERNAL void __f___qv_zgemv_don_(const char* trans, const std::int32_t* m,
                                      const std::int32_t* n, const void* alpha, const void* a,
                                      const std::int32_t* lda, const void* x,
                                      const std::int32_t* incx, const void* beta, void* y,
                                      const std::int32_t* incy) {
  gemv_don<zval>(trans, *m, *n, alpha, a, *lda, x, *incx, beta, y, *incy);
}
