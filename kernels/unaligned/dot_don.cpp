// Unaligned dot products: x . y for REAL(8) and conj(x) . y for COMPLEX(8).
//
//   s = 0   (from the first product instead when the walk has 7 or more elements and is not
//            the contiguous REAL(8) one; this decides only the sign of an all-zero sum)
//   DO i = 1, n: s = s + conj(x(ix)) * y(iy)
#include "kernels/unaligned/unaligned.hpp"

namespace {

using namespace yla::unaligned;

template <class T>
T dot_don(std::int32_t n, const void* x, std::int32_t incx, const void* y, std::int32_t incy) {
  using E = elem<T>;
  if (n <= 0) return E::zero();
  const bool unit = incx == 1 && incy == 1;
  std::int64_t ix = unit ? 0 : yla::walk_origin(n, incx), iy = unit ? 0 : yla::walk_origin(n, incy);
  T s = E::zero();
  std::int32_t i = 0;
  if (n >= 7 && (E::is_complex || !unit)) {
    s = E::mul(E::conj(get<T>(x, ix)), get<T>(y, iy));
    ix += incx;
    iy += incy;
    i = 1;
  }
  for (; i < n; ++i, ix += incx, iy += incy)
    s = E::add(s, E::mul(E::conj(get<T>(x, ix)), get<T>(y, iy)));
  return s;
}

}  // namespace

YLA_INTERNAL double __f___qv_ddot_don_(const std::int32_t* n, const double* x,
                                       const std::int32_t* incx, const double* y,
                                       const std::int32_t* incy) {
  return dot_don<double>(*n, x, *incx, y, *incy);
}

YLA_INTERNAL void __f___qv_zdotc_don_(void* result, const std::int32_t* n, const void* x,
                                      const std::int32_t* incx, const void* y,
                                      const std::int32_t* incy) {
  yla::store(result, dot_don<zval>(*n, x, *incx, y, *incy));
}
