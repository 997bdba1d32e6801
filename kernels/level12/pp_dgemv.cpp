// REAL(8) matrix-vector product, y := alpha*op(A)*x + beta*y, op(A) = A or its transpose.
//
// Every zero test and every zero start uses Z = alpha - alpha (+0 for a finite alpha, NaN
// otherwise). Beta is applied to the whole of y before any product is added.
//
// Plain form: columns in blocks of 8, then the N mod 8 left-over columns one at a time.
//     DO block j = 1, 9, ...            ax(c) = x(j+c)*alpha, c = 0..7
//       DO i = 1, M                     p(c) = A(i,j+c)*ax(c)
//         y(i) = ((y(i) + (p0+p1)) + (p6+p7)) + ((p2+p3) + (p4+p5))
//     DO left-over column j:  ax = x(j)*alpha;  DO i: y(i) = y(i) + A(i,j)*ax
// The rows are independent: the vector paths take W consecutive rows per step (y contiguous).
//
// Transposed form: for each output j, s = Z; DO i = 1, M: s = s + A(i,j)*x(i); then
// y(j) = y(j) + s*alpha. The outputs are independent: the vector paths keep the sums of G*W
// columns in G vectors (lanes = columns; G = 4, or 2 for the 8 lanes of AVX-512) and feed them
// row by row, W rows per step through a W by W transposition, so that every lane adds its
// products in increasing row order.
//
// With a chip mode above 1 the row loops of the blocks run a copy that prefetches, in the step on
// row i < M, 72 bytes beyond A(i+1, j + mod(i-1, 8)); the results are the same.
#include "kernels/level12/simd_toolkit.hpp"
#include "kernels/level12/level12.hpp"

namespace {

using namespace yla::level12;

struct gemv : gemv_operands<double> {
  double alpha, zero;
};

template <class V, bool Prefetch>
[[gnu::always_inline]] inline void plain_rows(const gemv& g, const double* a, const double* ax,
                                              index_t r0, index_t r1) {
  constexpr int W = lanes<V>;
  // Locals: the stores into y cannot change them.
  const index_t lda = g.lda, m = g.m, incy = g.incy;
  double* const yv = g.y;
  const double ax0 = ax[0], ax1 = ax[1], ax2 = ax[2], ax3 = ax[3], ax4 = ax[4], ax5 = ax[5],
               ax6 = ax[6], ax7 = ax[7];
  for (index_t r = r0; r < r1; r += W) {
    if constexpr (Prefetch) {
      for (int k = 0; k < W; ++k)
        if (r + k < m - 1) prefetch_read(a + (r + k + 1) + ((r + k) % 8) * lda, 72);
    }
    const V p0 = vload<V>(a + r) * ax0;
    const V p1 = vload<V>(a + r + lda) * ax1;
    const V p2 = vload<V>(a + r + 2 * lda) * ax2;
    const V p3 = vload<V>(a + r + 3 * lda) * ax3;
    const V p4 = vload<V>(a + r + 4 * lda) * ax4;
    const V p5 = vload<V>(a + r + 5 * lda) * ax5;
    const V p6 = vload<V>(a + r + 6 * lda) * ax6;
    const V p7 = vload<V>(a + r + 7 * lda) * ax7;
    double* yr = yv + r * incy;
    const V y = vload<V>(yr);
    vstore(yr, ((y + (p0 + p1)) + (p6 + p7)) + ((p2 + p3) + (p4 + p5)));
  }
}

template <class V, bool Prefetch>
[[gnu::always_inline]] inline void plain(const gemv& g) {
  constexpr int W = lanes<V>;
  index_t j = 0;
  for (; j + 8 <= g.n; j += 8) {
    double ax[8];
    for (int c = 0; c < 8; ++c) ax[c] = g.x[(j + c) * g.incx] * g.alpha;
    const double* a = g.a + j * g.lda;
    index_t vec = 0;
    if (W > 1 && g.incy == 1) {
      vec = g.m - g.m % W;
      plain_rows<V, Prefetch>(g, a, ax, 0, vec);
    }
    plain_rows<double, Prefetch>(g, a, ax, vec, g.m);
  }
  for (; j < g.n; ++j) {
    const double ax = g.x[j * g.incx] * g.alpha;
    const double* a = g.a + j * g.lda;
    if (g.incy == 1) {
      double* y = g.y;
      for (index_t i = 0; i < g.m; ++i) y[i] = y[i] + a[i] * ax;
    } else {
      for (index_t i = 0; i < g.m; ++i) g.y[i * g.incy] = g.y[i * g.incy] + a[i] * ax;
    }
  }
}

// Rows r..r+R-1 of the block's columns as vectors across columns: rows[c][k] holds row r+k of
// columns c*W..c*W+W-1. With 4 lanes two rows are taken per step: the 16-byte halves of two
// columns are paired in one register and unpacked; otherwise W rows per step, transposed.
template <class V>
constexpr int kRowStep = lanes<V> == 4 ? 2 : lanes<V>;
// Vectors of sums per block: G*W outputs (two 8-lane vectors keep AVX-512's rows in registers).
template <class V>
constexpr int kGroups = lanes<V> == 8 ? 2 : 4;

template <class V>
[[gnu::always_inline]] inline void block_rows(const double* a, index_t lda,
                                              V (*rows)[lanes<V> == 8 ? 8 : 4]) {
  constexpr int W = lanes<V>;
#pragma GCC unroll 4
  for (int c = 0; c < kGroups<V>; ++c) {
    const double* p = a + c * W * lda;
    if constexpr (W == 4) {
      const V lo = __builtin_shufflevector(vload<v2d>(p), vload<v2d>(p + 2 * lda), 0, 1, 2, 3);
      const V hi =
          __builtin_shufflevector(vload<v2d>(p + lda), vload<v2d>(p + 3 * lda), 0, 1, 2, 3);
      rows[c][0] = __builtin_shufflevector(lo, hi, 0, 4, 2, 6);
      rows[c][1] = __builtin_shufflevector(lo, hi, 1, 5, 3, 7);
    } else {
#pragma GCC unroll 4
      for (int k = 0; k < W; ++k) rows[c][k] = vload<V>(p + k * lda);
      transpose(rows[c]);
    }
  }
}

// One block of G*W outputs from column j: G sums of W columns each.
template <class V, bool Prefetch>
[[gnu::always_inline]] inline void trans_block(const gemv& g, index_t j) {
  constexpr int W = lanes<V>, R = kRowStep<V>, G = kGroups<V>;
  const index_t lda = g.lda, m = g.m, incx = g.incx;
  const double* const x = g.x;
  const double* a = g.a + j * lda;
  V s[G];
  for (auto& v : s) v = V{} + g.zero;
  index_t r = 0;
  for (; r + R <= m; r += R) {
    if constexpr (Prefetch) {
      for (int k = 0; k < R; ++k)
        if (r + k < m - 1)
          for (int h = 0; h < G * W; h += 8)
            prefetch_read(a + (r + k + 1) + (h + (r + k) % 8) * lda, 72);
    }
    V rows[G][W == 8 ? 8 : 4];
    block_rows<V>(a + r, lda, rows);
#pragma GCC unroll 8
    for (int k = 0; k < R; ++k) {
      const double xv = x[(r + k) * incx];
#pragma GCC unroll 4
      for (int c = 0; c < G; ++c) s[c] = s[c] + rows[c][k] * xv;
    }
  }
  for (; r < g.m; ++r) {
    const double xv = g.x[r * g.incx];
    for (int c = 0; c < G; ++c) {
      V row{};
      for (int k = 0; k < W; ++k) {
        if constexpr (W == 1) {
          row = a[r + c * lda];
        } else {
          row[k] = a[r + (c * W + k) * lda];
        }
      }
      s[c] = s[c] + row * xv;
    }
  }
  for (int c = 0; c < G; ++c)
    for (int k = 0; k < W; ++k) {
      double* y = g.y + (j + c * W + k) * g.incy;
      if constexpr (W == 1) {
        *y = *y + s[c] * g.alpha;
      } else {
        *y = *y + s[c][k] * g.alpha;
      }
    }
}

template <class V, bool Prefetch>
[[gnu::always_inline]] inline void trans(const gemv& g) {
  constexpr int B = kGroups<V> * lanes<V>;
  index_t j = 0;
  for (; j + B <= g.n; j += B) trans_block<V, Prefetch>(g, j);
  for (; j < g.n; ++j) {
    const double* a = g.a + j * g.lda;
    double s = g.zero;
    for (index_t i = 0; i < g.m; ++i) s = s + a[i] * g.x[i * g.incx];
    g.y[j * g.incy] = g.y[j * g.incy] + s * g.alpha;
  }
}

template <class V>
[[gnu::always_inline]] inline void product(const gemv& g, bool is_plain, bool prefetch) {
  if (is_plain) {
    prefetch ? plain<V, true>(g) : plain<V, false>(g);
  } else {
    prefetch ? trans<V, true>(g) : trans<V, false>(g);
  }
}

void product_scalar(const gemv& g, bool p, bool f) {
  product<double>(g, p, f);
}
void product_sse2(const gemv& g, bool p, bool f) {
  product<v2d>(g, p, f);
}
YLA_AVX2 void product_avx2(const gemv& g, bool p, bool f) {
  product<v4d>(g, p, f);
}
YLA_AVX512 void product_avx512(const gemv& g, bool p, bool f) {
  product<v8d>(g, p, f);
}

}  // namespace

YLA_INTERNAL void __f___qv_pp_dgemv_(const char* trans, const std::int32_t* m,
                                     const std::int32_t* n, const double* alpha, const double* a,
                                     const std::int32_t* lda, const double* x,
                                     const std::int32_t* incx, const double* beta, double* y,
                                     const std::int32_t* incy, std::size_t) {
  const bool prefetch = __f___qv_zhr_get_chip_() > 1;
  if (*m <= 0 || *n <= 0) return;
  gemv g;
  g.alpha = *alpha;
  g.zero = g.alpha - g.alpha;
  const double b = *beta;
  if (g.alpha == g.zero && b == 1.0) return;
  const bool is_plain = (trans[0] | 0x20) == 'n';
  g.set(is_plain, m, n, a, lda, x, incx, y, incy);
  const index_t leny = g.leny(is_plain);

  if (b == g.zero) {
    for (index_t k = 0; k < leny; ++k) g.y[k * g.incy] = g.zero;
  } else if (b != 1.0) {
    for (index_t k = 0; k < leny; ++k) g.y[k * g.incy] = g.y[k * g.incy] * b;
  }
  if (g.alpha == g.zero) return;

  by_simd(product_scalar, product_sse2, product_avx2, product_avx512, g, is_plain, prefetch);
}
