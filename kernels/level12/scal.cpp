// Scaling in place, x := alpha*x, for REAL(4), REAL(8), COMPLEX(4) and COMPLEX(8) vectors.
//
// The elements scaled are x(1), x(1+|incx|), ..., x(1+(n-1)*|incx|) whatever the sign of incx;
// each is independent of the others, so the direction of the walk does not show.
//
// REAL(4): a zero factor (either sign) stores +0 without reading x; any other factor, 1 and NaN
// included, multiplies in single precision.
// REAL(8), COMPLEX(4), COMPLEX(8): a factor of 1 (complex (1,0), -0 parts included) or a zero
// increment leaves x untouched; every other factor, zero included, multiplies. A COMPLEX(4)
// product is formed from exact double-precision products, each part rounded to double and then
// to single precision. Every increment is handled in place (no scratch).
#include "kernels/level12/simd_toolkit.hpp"
#include "kernels/level12/level12.hpp"

namespace {

using namespace yla;
using namespace yla::level12;

inline index_t step_of(std::int32_t incx) {
  return incx < 0 ? -index_t{incx} : index_t{incx};
}

inline double scaled(double x, double a) {
  return x * a;
}
template <class T>
inline complex_of<T> scaled(const complex_of<T>& x, const complex_of<T>& a) {
  return product(x, a);
}
inline bool unit(double a) {
  return a == 1.0;
}
template <class T>
inline bool unit(const complex_of<T>& a) {
  return is_one(a);
}

template <class T>
void scal(const std::int32_t* count, const T* alpha, T* x, const std::int32_t* incx) {
  const index_t n = *count, inc = *incx;
  const T a = *alpha;
  if (n <= 0 || inc == 0 || unit(a)) return;
  const index_t step = step_of(*incx);
  if (step == 1) {
    for (index_t k = 0; k < n; ++k) {
      if ((k & 7) == 0) prefetch_write(x + k, 256);
      x[k] = scaled(x[k], a);
    }
  } else {
    for (index_t k = 0; k < n; ++k) x[k * step] = scaled(x[k * step], a);
  }
}

}  // namespace

YLA_INTERNAL void __f___qv_sscal_(const std::int32_t* count, const float* sa, float* x,
                                  const std::int32_t* incx) {
  index_t n = *count;
  if (n <= 0) return;
  const float a = *sa;
  const index_t step = step_of(*incx);
  // With a zero increment every element is x(1): it is stored, or scaled, once.
  if (step == 0) n = 1;
  if (a == 0.0f) {
    for (index_t k = 0; k < n; ++k) x[k * step] = 0.0f;
  } else {
    for (index_t k = 0; k < n; ++k) x[k * step] = x[k * step] * a;
  }
}

YLA_INTERNAL void __f___qv_dscal_(const std::int32_t* n, const double* da, double* x,
                                  const std::int32_t* incx) {
  scal(n, da, x, incx);
}
YLA_INTERNAL void __f___qv_cscal_(const std::int32_t* n, const yla::c8* ca, yla::c8* x,
                                  const std::int32_t* incx) {
  scal(n, ca, x, incx);
}
YLA_INTERNAL void __f___qv_zscal_(const std::int32_t* n, const yla::c16* za, yla::c16* x,
                                  const std::int32_t* incx) {
  scal(n, za, x, incx);
}
