// Dot products: REAL(4) and REAL(8) x.y, COMPLEX(4) and COMPLEX(8) conj(x).y and x.y.
//
// The element pairs are those of the usual walk (a negative increment starts at the far end, a
// zero one stays on the first element); the order of the sums is each routine's own:
//
// REAL(4): exact products summed in double into four partial sums s0..s3, in blocks of B
//   consecutive products (position j of a block goes to s(mod(j,4))); B and the first product
//   depend on the increments and on the alignment of x and y (the blocks of the data movement):
//     unit increments, x and y both on 8-byte boundaries     B = 16
//     unit increments, neither                               B = 16, p1 starts s0
//     unit increments, exactly one                           B = 14
//     any other increments                                   B = 8
//   Block 1 is taken when m >= B, block 2 when m >= 2B, block j >= 3 when m > jB (m products);
//   T = (s0+s1) + (s2+s3) (or s0 when no block was taken), then the left-over products one at a
//   time, and one rounding to single precision.
// REAL(8): rounded products added one at a time to one sum, in an order fixed by the increments
//   (ddot_terms below; two increments of -1 are summed from x(1)*y(1) upward).
// COMPLEX(4): exact products, terms in double; blocks of four terms into four pairs of sums,
//   R = (S0+S1) + (S2+S3), then the n mod 4 left-over terms; each part rounded once to single.
// COMPLEX(8): unit increments: the first n mod 4 terms into A0, then groups of four into A0..A3,
//   result ((A0+A1)+A2)+A3; any other increments: one pair of sums in walk order.
#include "kernels/level12/simd_toolkit.hpp"
#include "kernels/level12/level12.hpp"

namespace {

using namespace yla;
using namespace yla::level12;

// Number of blocks of B that the REAL(4) block loop takes from m products.
inline index_t sdot_blocks(index_t m, index_t b) {
  if (m < b) return 0;
  if (m < 2 * b) return 1;
  const index_t j = (m - 1) / b;
  return j < 2 ? 2 : j;
}

// Term k (from 0) of the REAL(8) sum: the pair of storage positions, by the increments.
struct ddot_terms {
  index_t n, sx, sy;  // |incx|, |incy|
  int rule;
  ddot_terms(index_t n_, index_t incx, index_t incy) : n(n_) {
    sx = incx < 0 ? -incx : incx;
    sy = incy < 0 ? -incy : incy;
    const std::int64_t p = std::int64_t{incx} * incy;  // no overflow in the 32-bit build
    if (p == 1) {
      rule = 0;  // x(k) y(k)
    } else if (p == -1) {
      rule = 1;  // x(k) y(n+1-k)
    } else if (p > 1) {
      rule = 2;  // x(1+(k-1)|incx|) y(1+(k-1)|incy|)
    } else if (sy == 1 && sx != 1) {
      rule = 3;  // x(1+(n-k)|incx|) y(k)
    } else {
      rule = 4;  // x(1+(k-1)|incx|) y(1+(n-k)|incy|)
    }
  }
};

template <class T>
inline complex_of<double> term(const complex_of<T>& x, const complex_of<T>& y, bool conj) {
  return conj ? mulc<double>(x, y) : mul<double>(x, y);
}
inline void add(complex_of<double>& s, const complex_of<double>& t) {
  s.re = s.re + t.re;
  s.im = s.im + t.im;
}

// Four terms, one per lane, of x = (a, b) and y = (c, d), added to the sums re and im.
[[gnu::always_inline]] inline void add_terms(v4d& re, v4d& im, v4d a, v4d b, v4d c, v4d d,
                                             bool conj) {
  if (conj) {
    re = re + (a * c + b * d);
    im = im + (a * d - b * c);
  } else {
    re = re + (a * c - b * d);
    im = im + (b * c + a * d);
  }
}

// The blocks of four terms of the unit-increment COMPLEX(4) sum, term j of a block in lane j:
// the eight parts of four elements are split into real and imaginary parts and widened.
YLA_AVX2 void cdot_blocks_avx2(const c8* x, const c8* y, index_t blocks, bool conj,
                               complex_of<double>* s) {
  const float* px = &x[0].re;
  const float* py = &y[0].re;
  auto widen4 = [](v4f v) {
    v4d d;
    __asm__("vcvtps2pd %1, %0" : "=x"(d) : "x"(v));
    return d;
  };
  v4d re = {s[0].re, s[1].re, s[2].re, s[3].re}, im = {s[0].im, s[1].im, s[2].im, s[3].im};
  for (index_t b = 0; b < blocks; ++b, px += 8, py += 8) {
    const v8f xv = vload<v8f>(px), yv = vload<v8f>(py);
    const v4d a = widen4(__builtin_shufflevector(xv, xv, 0, 2, 4, 6));
    const v4d bb = widen4(__builtin_shufflevector(xv, xv, 1, 3, 5, 7));
    const v4d c = widen4(__builtin_shufflevector(yv, yv, 0, 2, 4, 6));
    const v4d d = widen4(__builtin_shufflevector(yv, yv, 1, 3, 5, 7));
    add_terms(re, im, a, bb, c, d, conj);
  }
  for (int j = 0; j < 4; ++j) s[j] = {re[j], im[j]};
}

// The groups of four terms of the unit-increment COMPLEX(8) sum, the four sums in the lanes of
// two vectors (real and imaginary parts). Unpacking two registers of two elements each puts
// terms 0, 2, 1, 3 of a group in lanes 0..3, for x and y alike; every lane computes its terms
// exactly as the scalar loop does.
YLA_AVX2 void zdot_groups_avx2(const c16* x, const c16* y, index_t count, bool conj,
                               complex_of<double>* s) {
  const double* px = &x[0].re;
  const double* py = &y[0].re;
  v4d re = {s[0].re, s[2].re, s[1].re, s[3].re}, im = {s[0].im, s[2].im, s[1].im, s[3].im};
  for (index_t k = 0; k < count; k += 4, px += 8, py += 8) {
    prefetch_read(px, 256);
    prefetch_read(py, 256);
    const v4d x0 = vload<v4d>(px), x1 = vload<v4d>(px + 4);
    const v4d y0 = vload<v4d>(py), y1 = vload<v4d>(py + 4);
    const v4d a = __builtin_shufflevector(x0, x1, 0, 4, 2, 6);  // x.re
    const v4d b = __builtin_shufflevector(x0, x1, 1, 5, 3, 7);  // x.im
    const v4d c = __builtin_shufflevector(y0, y1, 0, 4, 2, 6);  // y.re
    const v4d d = __builtin_shufflevector(y0, y1, 1, 5, 3, 7);  // y.im
    add_terms(re, im, a, b, c, d, conj);
  }
  s[0] = {re[0], im[0]};
  s[2] = {re[1], im[1]};
  s[1] = {re[2], im[2]};
  s[3] = {re[3], im[3]};
}

void cdot(c8* result, const std::int32_t* count, const c8* x, const std::int32_t* incx, const c8* y,
          const std::int32_t* incy, bool conj) {
  const index_t n = *count, ix = *incx, iy = *incy;
  if (n <= 0) {
    *result = {0.0f, 0.0f};
    return;
  }
  x = origin(x, n, ix);
  y = origin(y, n, iy);
  complex_of<double> s[4] = {};
  const index_t blocks = n / 4;
  if (ix == 1 && iy == 1 && simd() == kAvx2) {
    cdot_blocks_avx2(x, y, blocks, conj, s);
  } else {
    for (index_t b = 0; b < blocks; ++b)
      for (int j = 0; j < 4; ++j) {
        const index_t k = 4 * b + j;
        add(s[j], term(load<c8>(x + k * ix), load<c8>(y + k * iy), conj));
      }
  }
  complex_of<double> r = {0.0, 0.0};
  if (blocks > 0)
    r = {(s[0].re + s[1].re) + (s[2].re + s[3].re), (s[0].im + s[1].im) + (s[2].im + s[3].im)};
  for (index_t k = 4 * blocks; k < n; ++k)
    add(r, term(load<c8>(x + k * ix), load<c8>(y + k * iy), conj));
  *result = narrow<float>(r);
}

void zdot(c16* result, const std::int32_t* count, const c16* x, const std::int32_t* incx,
          const c16* y, const std::int32_t* incy, bool conj) {
  const index_t n = *count, ix = *incx, iy = *incy;
  if (n < 1) {
    *result = {0.0, 0.0};
    return;
  }
  if (ix == 1 && iy == 1) {
    complex_of<double> s[4] = {};
    const index_t lead = n % 4;
    for (index_t k = 0; k < lead; ++k) add(s[0], term(x[k], y[k], conj));
    if (simd() == kAvx2) {
      zdot_groups_avx2(x + lead, y + lead, n - lead, conj, s);
    } else {
      for (index_t k = lead; k < n; k += 4) {
        prefetch_read(x + k, 256);
        prefetch_read(y + k, 256);
        for (int j = 0; j < 4; ++j) add(s[j], term(x[k + j], y[k + j], conj));
      }
    }
    *result = {((s[0].re + s[1].re) + s[2].re) + s[3].re,
               ((s[0].im + s[1].im) + s[2].im) + s[3].im};
    return;
  }
  x = origin(x, n, ix);
  y = origin(y, n, iy);
  complex_of<double> s = {0.0, 0.0};
  for (index_t k = 0; k < n; ++k) add(s, term(x[k * ix], y[k * iy], conj));
  *result = s;
}

}  // namespace

YLA_INTERNAL float __f___qv_sdot_(const std::int32_t* count, const float* x,
                                  const std::int32_t* incx, const float* y,
                                  const std::int32_t* incy) {
  const index_t n = *count, ix = *incx, iy = *incy;
  if (n <= 0) return 0.0f;
  x = origin(x, n, ix);
  y = origin(y, n, iy);
  auto p = [&](index_t k) { return exact(x[k * ix], y[k * iy]); };
  double s[4] = {0.0, 0.0, 0.0, 0.0};
  index_t b = 8, k0 = 0;
  if (ix == 1 && iy == 1) {
    const bool ax = aligned(x, 8), ay = aligned(y, 8);
    b = ax == ay ? 16 : 14;
    if (!ax && !ay) {
      s[0] = p(0);
      k0 = 1;
    }
  }
  const index_t blocks = sdot_blocks(n - k0, b);
  for (index_t blk = 0; blk < blocks; ++blk) {
    const index_t base = k0 + blk * b;
    for (index_t j = 0; j < b; ++j) s[j % 4] = s[j % 4] + p(base + j);
  }
  double t = blocks > 0 ? (s[0] + s[1]) + (s[2] + s[3]) : s[0];
  for (index_t k = k0 + blocks * b; k < n; ++k) t = t + p(k);
  return static_cast<float>(t);
}

YLA_INTERNAL double __f___qv_ddot_(const std::int32_t* count, const double* x,
                                   const std::int32_t* incx, const double* y,
                                   const std::int32_t* incy) {
  const index_t n = *count;
  if (n <= 0) return 0.0;
  const ddot_terms t(n, *incx, *incy);
  double s = 0.0;
  switch (t.rule) {
    case 0: {
      index_t k = 0;
      if (n >= 13) {
        for (; k + 16 <= n; k += 16) {
          prefetch_read(x + k, 128);
          prefetch_read(y + k, 128);
#pragma GCC unroll 16
          for (index_t u = k; u < k + 16; ++u) s = s + x[u] * y[u];
        }
      }
      for (; k < n; ++k) s = s + x[k] * y[k];
      break;
    }
    case 1:
      for (index_t k = 0; k < n; ++k) s = s + x[k] * y[n - 1 - k];
      break;
    case 2:
      for (index_t k = 0; k < n; ++k) s = s + x[k * t.sx] * y[k * t.sy];
      break;
    case 3:
      for (index_t k = 0; k < n; ++k) s = s + x[(n - 1 - k) * t.sx] * y[k];
      break;
    default:
      for (index_t k = 0; k < n; ++k) s = s + x[k * t.sx] * y[(n - 1 - k) * t.sy];
  }
  return s;
}

YLA_INTERNAL void __f___qv_cdotc_(c8* result, const std::int32_t* n, const c8* x,
                                  const std::int32_t* incx, const c8* y, const std::int32_t* incy) {
  cdot(result, n, x, incx, y, incy, true);
}
YLA_INTERNAL void __f___qv_cdotu_(c8* result, const std::int32_t* n, const c8* x,
                                  const std::int32_t* incx, const c8* y, const std::int32_t* incy) {
  cdot(result, n, x, incx, y, incy, false);
}
YLA_INTERNAL void __f___qv_zdotc_(c16* result, const std::int32_t* n, const c16* x,
                                  const std::int32_t* incx, const c16* y,
                                  const std::int32_t* incy) {
  zdot(result, n, x, incx, y, incy, true);
}
YLA_INTERNAL void __f___qv_zdotu_(c16* result, const std::int32_t* n, const c16* x,
                                  const std::int32_t* incx, const c16* y,
                                  const std::int32_t* incy) {
  zdot(result, n, x, incx, y, incy, false);
}
