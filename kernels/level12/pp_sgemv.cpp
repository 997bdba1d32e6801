// REAL(4) matrix-vector product, its dispatcher and its aligned kernel.
//
// REAL(4) matrix-vector product, y := alpha*op(A)*x + beta*y: the dispatcher __f___qv_pp_sgemv_
// and the kernel __f___qv_pp_sgemvx_ for an A whose columns all start on multiples of 8 bytes.
//
// Kernel, plain form: columns in blocks of 64 (the last one the N mod 64 left). In each block:
//   rows in groups of 16:  s = x(j0) - x(j0) in double; DO j in block: s = s + A(i,j)*x(j)
//                          (exact products, double additions); y(i) = y(i) + sgl(s*alpha)
//   the M mod 16 rows left, in single precision: columns in groups of 8 with ax(c) = x(j+c)*alpha,
//                          y(i) = ((y(i) + (p0+p1)) + (p2+p3)) + ((p4+p5) + (p6+p7)),
//                          then the block's last nb mod 8 columns: y(i) = y(i) +
//                          A(i,j)*(x(j)*alpha)
// Kernel, transposed form:
//   when M >= 2, outputs in groups of 8: s = alpha - alpha in double;
//                          s = s + (A(i,j)*x(i) + A(i+1,j)*x(i+1)) for the row pairs (exact
//                          products, double additions), then + A(M,j)*x(M) when M is odd;
//                          y(j) = y(j) + sgl(s*alpha)
//   the outputs left (all of them when M = 1), in single precision: s = zero;
//                          s = s + x(i)*A(i,j); y(j) = y(j) + s*alpha, with zero = x(1) - x(1)
//                          for outputs taken four at a time and alpha - alpha for the last 1..3.
// The 16-row groups of the plain form are independent across rows and run W rows per vector.
//
// Dispatcher: positive increments take the split path (beta through __f___qv_sscal_, then the
// kernel on column sets that start on multiples of 8, a set that starts 4 bytes off having its
// row 1 done here first in single precision); other increments run the reference loops.
#include "kernels/level12/simd_toolkit.hpp"
#include "kernels/level12/level12.hpp"

namespace {

using namespace yla;
using namespace yla::level12;

struct gemvx : gemv_operands<float> {
  float alpha;
};

// Rows r..r+Rows-1 (one or two groups of 16 rows) of the block of nb columns from j0, each
// row's double-precision sum in a lane of Rows/W vectors.
template <class V, int Rows>
[[gnu::always_inline]] inline void group_pass(const gemvx& g, index_t j0, index_t nb, index_t r) {
  constexpr int W = lanes<V>;
  constexpr int G = Rows / W;
  const double x0 = g.x[j0 * g.incx];
  const double alpha = g.alpha;
  const index_t lda = g.lda, incx = g.incx;
  const float* const x = g.x + j0 * incx;
  V s[G];
#pragma GCC unroll 16
  for (int k = 0; k < G; ++k) s[k] = V{} + (x0 - x0);
  const float* a = g.a + r + j0 * lda;
  for (index_t j = 0; j < nb; ++j, a += lda) {
    const double xj = x[j * incx];
#pragma GCC unroll 16
    for (int k = 0; k < G; ++k) s[k] = s[k] + widen<V>(a + k * W) * xj;
  }
#pragma GCC unroll 16
  for (int k = 0; k < G; ++k) {
    if constexpr (W == 1) {
      float* y = g.y + (r + k) * g.incy;
      *y = *y + static_cast<float>(s[k] * alpha);
    } else {
      float* y = g.y + r + k * W;  // contiguous y
      vstore(y, vload<narrow_t<V>>(y) + to_single(s[k] * alpha));
    }
  }
}

// Rows [r0, r1) (a multiple of 16 rows) of the block of nb columns from j0; with vectors, two
// groups share a pass over the block so that more sums are in flight.
template <class V>
[[gnu::always_inline]] inline void plain_groups(const gemvx& g, index_t j0, index_t nb, index_t r0,
                                                index_t r1) {
  index_t r = r0;
  if constexpr (lanes < V >> 1) {
    for (; r + 32 <= r1; r += 32) group_pass<V, 32>(g, j0, nb, r);
  }
  for (; r < r1; r += 16) group_pass<V, 16>(g, j0, nb, r);
}

inline void plain_rest(const gemvx& g, index_t j0, index_t nb, index_t r0) {
  const float alpha = g.alpha;
  index_t j = j0;
  for (; j + 8 <= j0 + nb; j += 8) {
    float ax[8];
    for (int c = 0; c < 8; ++c) ax[c] = g.x[(j + c) * g.incx] * alpha;
    const float* a = g.a + j * g.lda;
    for (index_t i = r0; i < g.m; ++i) {
      float p[8];
      for (int c = 0; c < 8; ++c) p[c] = a[i + c * g.lda] * ax[c];
      float& y = g.y[i * g.incy];
      y = ((y + (p[0] + p[1])) + (p[2] + p[3])) + ((p[4] + p[5]) + (p[6] + p[7]));
    }
  }
  for (; j < j0 + nb; ++j) {
    const float ax = g.x[j * g.incx] * alpha;
    const float* a = g.a + j * g.lda;
    for (index_t i = r0; i < g.m; ++i) g.y[i * g.incy] = g.y[i * g.incy] + a[i] * ax;
  }
}

template <class V>
[[gnu::always_inline]] inline void plain(const gemvx& g) {
  const index_t q = g.m - g.m % 16;
  for (index_t j0 = 0; j0 < g.n; j0 += 64) {
    const index_t nb = g.n - j0 < 64 ? g.n - j0 : 64;
    if (g.incy == 1) {
      plain_groups<V>(g, j0, nb, 0, q);
    } else {
      plain_groups<double>(g, j0, nb, 0, q);
    }
    plain_rest(g, j0, nb, q);
  }
}

// Outputs j..j+4G-1 of the groups of 8, with 4 lanes: the sums of four columns in each of G
// vectors. A row pair of four columns is four 8-byte loads, unpacked into row i and row i+1 of
// the four columns and widened.
template <int G>
[[gnu::always_inline]] inline void trans_lanes(const gemvx& g, index_t j) {
  const double alpha = g.alpha;
  const index_t lda = g.lda, m = g.m, incx = g.incx;
  const float* const x = g.x;
  const float* a = g.a + j * lda;
  v4d s[G];
#pragma GCC unroll 4
  for (int c = 0; c < G; ++c) s[c] = v4d{} + (alpha - alpha);
  auto to_double = [](v4f v) {
    v4d d;
    __asm__("vcvtps2pd %1, %0" : "=x"(d) : "x"(v));
    return d;
  };
  index_t i = 0;
  for (; i + 2 <= m; i += 2) {
    const double x0 = x[i * incx], x1 = x[(i + 1) * incx];
#pragma GCC unroll 4
    for (int c = 0; c < G; ++c) {
      const float* p = a + i + 4 * c * lda;
      const v4f lo = __builtin_shufflevector(vload<v2f>(p), vload<v2f>(p + lda), 0, 1, 2, 3);
      const v4f hi =
          __builtin_shufflevector(vload<v2f>(p + 2 * lda), vload<v2f>(p + 3 * lda), 0, 1, 2, 3);
      const v4d r0 = to_double(__builtin_shufflevector(lo, hi, 0, 2, 4, 6));
      const v4d r1 = to_double(__builtin_shufflevector(lo, hi, 1, 3, 5, 7));
      s[c] = s[c] + (r0 * x0 + r1 * x1);
    }
  }
  if (i < m) {
    const double xm = x[i * incx];
    for (int c = 0; c < G; ++c) {
      const float* p = a + i + 4 * c * lda;
      const v4d r = {p[0], p[lda], p[2 * lda], p[3 * lda]};
      s[c] = s[c] + r * xm;
    }
  }
  for (int c = 0; c < G; ++c)
    for (int k = 0; k < 4; ++k) {
      float& y = g.y[(j + 4 * c + k) * g.incy];
      y = y + static_cast<float>(s[c][k] * alpha);
    }
}

template <class V>
[[gnu::always_inline]] inline void trans(const gemvx& g) {
  const double alpha = g.alpha;
  index_t j = 0;
  if constexpr (lanes<V> == 4) {
    if (g.m >= 2) {
      const index_t grouped = g.n - g.n % 8;
      for (; j + 16 <= grouped; j += 16) trans_lanes<4>(g, j);
      for (; j < grouped; j += 8) trans_lanes<2>(g, j);
    }
  }
  if (g.m >= 2) {
    for (; j + 8 <= g.n; j += 8) {
      double s[8];
      for (auto& v : s) v = alpha - alpha;
      const float* a = g.a + j * g.lda;
      index_t i = 0;
      for (; i + 2 <= g.m; i += 2) {
        const float x0 = g.x[i * g.incx], x1 = g.x[(i + 1) * g.incx];
        for (int c = 0; c < 8; ++c) {
          const float* col = a + c * g.lda;
          s[c] = s[c] + (exact(col[i], x0) + exact(col[i + 1], x1));
        }
      }
      if (i < g.m) {
        const float xm = g.x[i * g.incx];
        for (int c = 0; c < 8; ++c) s[c] = s[c] + exact(a[i + c * g.lda], xm);
      }
      for (int c = 0; c < 8; ++c) {
        float& y = g.y[(j + c) * g.incy];
        y = y + static_cast<float>(s[c] * alpha);
      }
    }
  }
  const float x1 = g.x[0];
  const index_t fours = j + (g.n - j) / 4 * 4;
  for (; j < g.n; ++j) {
    const float zero = j < fours ? x1 - x1 : g.alpha - g.alpha;
    float s = zero;
    const float* a = g.a + j * g.lda;
    for (index_t i = 0; i < g.m; ++i) s = s + g.x[i * g.incx] * a[i];
    float& y = g.y[j * g.incy];
    y = y + s * g.alpha;
  }
}

template <class V>
[[gnu::always_inline]] inline void product(const gemvx& g, bool is_plain) {
  if (is_plain) {
    plain<V>(g);
  } else {
    trans<V>(g);
  }
}

void product_scalar(const gemvx& g, bool p) {
  product<double>(g, p);
}
void product_sse2(const gemvx& g, bool p) {
  product<v2d>(g, p);
}
YLA_AVX2 void product_avx2(const gemvx& g, bool p) {
  product<v4d>(g, p);
}

// The reference loops, all in single precision, for a non-positive increment.
void reference(bool is_plain, index_t m, index_t n, float alpha, const float* a, index_t lda,
               const float* x, index_t incx, float beta, float* y, index_t incy) {
  const index_t lenx = is_plain ? n : m, leny = is_plain ? m : n;
  x = origin(x, lenx, incx);
  y = origin(y, leny, incy);
  if (beta != 1.0f) {
    if (beta == 0.0f) {
      for (index_t k = 0; k < leny; ++k) y[k * incy] = 0.0f;
    } else {
      for (index_t k = 0; k < leny; ++k) y[k * incy] = beta * y[k * incy];
    }
  }
  if (alpha == 0.0f) return;
  for (index_t j = 0; j < n; ++j) {
    const float* col = a + j * lda;
    if (is_plain) {
      const float xj = x[j * incx];
      if (xj == 0.0f) continue;
      const float t = alpha * xj;
      for (index_t i = 0; i < m; ++i) y[i * incy] = y[i * incy] + t * col[i];
    } else {
      float s = 0.0f;
      for (index_t i = 0; i < m; ++i) s = s + col[i] * x[i * incx];
      y[j * incy] = y[j * incy] + alpha * s;
    }
  }
}

}  // namespace

YLA_INTERNAL void __f___qv_pp_sgemvx_(const char* trans, const std::int32_t* m,
                                      const std::int32_t* n, const float* alpha, const float* a,
                                      const std::int32_t* lda, const float* x,
                                      const std::int32_t* incx, const float*, float* y,
                                      const std::int32_t* incy, std::size_t) {
  // Both copies of the loops are the same: the chip mode changes nothing here.
  (void)__f___qv_zhr_get_chip_();
  if (*m <= 0 || *n <= 0) return;
  gemvx g;
  g.alpha = *alpha;
  if (g.alpha - g.alpha == g.alpha) return;  // alpha is +0 or -0
  const bool is_plain = (trans[0] | 0x20) == 'n';
  g.set(is_plain, m, n, a, lda, x, incx, y, incy);
  by_simd(product_scalar, product_sse2, product_avx2, g, is_plain);
}

YLA_INTERNAL void __f___qv_pp_sgemv_(const char* trans, const std::int32_t* m,
                                     const std::int32_t* n, const float* alpha, const float* a,
                                     const std::int32_t* lda, const float* x,
                                     const std::int32_t* incx, const float* beta, float* y,
                                     const std::int32_t* incy, std::size_t) {
  static const float one = 1.0f;
  const float al = *alpha, be = *beta;
  if (*m == 0 || *n == 0 || (al == 0.0f && be == 1.0f)) return;
  const bool is_plain = trans[0] == 'N' || trans[0] == 'n';
  const index_t rows = *m, cols = *n, ld = *lda, ix = *incx, iy = *incy;
  const index_t leny = is_plain ? rows : cols;
  if (ix <= 0 || iy <= 0) {
    reference(is_plain, rows, cols, al, a, ld, x, ix, be, y, iy);
    return;
  }
  if (be != 1.0f) {
    const std::int32_t len = static_cast<std::int32_t>(leny);
    __f___qv_sscal_(&len, beta, y, incy);
  }
  if (aligned(a, 8) && ld % 2 == 0) {
    __f___qv_pp_sgemvx_(trans, m, n, alpha, a, lda, x, incx, &one, y, incy, 1);
    return;
  }
  // Column sets whose columns all start at one address modulo 8: all columns for an even lda;
  // the odd and the even columns, with leading dimension 2*lda, for an odd one.
  const bool two = ld % 2 != 0;
  const std::int32_t set_lda = static_cast<std::int32_t>(two ? 2 * ld : ld);
  for (int set = 0; set < (two ? 2 : 1); ++set) {
    const index_t c0 = set;  // first column, from 0
    const index_t count = two ? (set == 0 ? (cols + 1) / 2 : cols / 2) : cols;
    const index_t cstep = two ? 2 : 1;
    const float* first = a + c0 * ld;
    // The set's own vector along its columns: x in the plain form, y in the transposed one.
    const index_t along_inc = (is_plain ? ix : iy) * cstep;
    std::int32_t sm = *m;
    const float* sa = first;
    const float* sx = x;
    float* sy = y;
    if (is_plain) {
      sx = x + c0 * ix;
    } else {
      sy = y + c0 * iy;
    }
    if (!aligned(first, 8)) {
      // Row 1 of the set, in single precision.
      if (is_plain) {
        float s = 0.0f;
        for (index_t k = 0; k < count; ++k) s = s + sx[k * along_inc] * first[k * cstep * ld];
        y[0] = y[0] + s * al;
        sy += iy;
      } else {
        const float t = al * x[0];
        for (index_t k = 0; k < count; ++k)
          sy[k * along_inc] = sy[k * along_inc] + t * first[k * cstep * ld];
        sx += ix;
      }
      --sm;
      ++sa;
    }
    const std::int32_t sn = static_cast<std::int32_t>(count);
    const std::int32_t sincx = static_cast<std::int32_t>(is_plain ? along_inc : ix);
    const std::int32_t sincy = static_cast<std::int32_t>(is_plain ? iy : along_inc);
    __f___qv_pp_sgemvx_(trans, &sm, &sn, alpha, sa, &set_lda, sx, &sincx, &one, sy, &sincy, 1);
  }
}
