// Complex updates, y := a*x + y, for COMPLEX(4) and COMPLEX(8).
//
// n < 1, a zero increment or a = (0,0) leave y untouched without reading anything. a = (1,0)
// adds x part by part without forming a product. Any other a forms t = x*a (COMPLEX(8): every
// product, difference and sum rounded to double; COMPLEX(4): exact products, the difference and
// the sum rounded to double and then to single) and adds it to y part by part. Element k of the
// walk of y is updated from element k of the walk of x; the updates are independent, and every
// increment is handled in place (no scratch).
#include "kernels/level12/simd_toolkit.hpp"
#include "kernels/level12/level12.hpp"

namespace {

using namespace yla;
using namespace yla::level12;

template <class T>
void axpy(const std::int32_t* count, const complex_of<T>* alpha, const complex_of<T>* x,
          const std::int32_t* incx, complex_of<T>* y, const std::int32_t* incy) {
  const index_t n = *count, ix = *incx, iy = *incy;
  const complex_of<T> a = *alpha;
  if (n < 1 || ix == 0 || iy == 0 || is_zero(a)) return;
  x = origin(x, n, ix);
  y = origin(y, n, iy);
  const bool unit = is_one(a);
  for (index_t k = 0; k < n; ++k) {
    if (ix == 1 && iy == 1 && (k & 3) == 0) {
      prefetch_read(x + k, 192);
      prefetch_read(y + k, 192);
    }
    const complex_of<T> t = unit ? x[k * ix] : product(x[k * ix], a);
    complex_of<T>& v = y[k * iy];
    v.re = v.re + t.re;
    v.im = v.im + t.im;
  }
}

}  // namespace

YLA_INTERNAL void __f___qv_caxpy_(const std::int32_t* n, const c8* a, const c8* x,
                                  const std::int32_t* incx, c8* y, const std::int32_t* incy) {
  axpy(n, a, x, incx, y, incy);
}
YLA_INTERNAL void __f___qv_zaxpy_(const std::int32_t* n, const c16* a, const c16* x,
                                  const std::int32_t* incx, c16* y, const std::int32_t* incy) {
  axpy(n, a, x, incx, y, incy);
}
