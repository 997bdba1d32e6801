// Real rank-1 updates in REAL(8) and REAL(4).
//
// Real rank-1 updates, A := alpha*x*y' + A: __f___qv_pp_dger_ (REAL(8)), the REAL(4) kernel
// __f___qv_pp_sgerx_ for an A whose columns all start on multiples of 8 bytes, and its dispatcher
// __f___qv_pp_sger_.
//
// The kernels take the rows in tiles of T (13 for REAL(8), 16 for REAL(4)) and the columns in
// blocks of 64. Every element receives one update; only the association of the product shows:
//     rows i <= Q = T*(M/T):   A(i,j) = A(i,j) + (x(i)*alpha)*y(j)
//     rows i >  Q:             A(i,j) = A(i,j) + x(i)*(y(j)*alpha)
// The updates are independent, so the kernels run down each column W elements at a time, with
// the scaled x values of a stretch of rows kept in a local array.
//
// Dispatcher: positive increments hand the update to the kernel on column sets that start on
// multiples of 8 (an odd lda gives two sets, the odd and the even columns, with leading
// dimension 2*lda), row 1 of a set that starts 4 bytes off updated here first as
// A(1,j) + (alpha*x(1))*y(j); other increments run the reference loops, which skip a column whose
// y(j) is zero.
#include "kernels/level12/simd_toolkit.hpp"
#include "kernels/level12/level12.hpp"

namespace {

using namespace yla;
using namespace yla::kern;

template <class T>
struct ger {
  const T* x;
  index_t incx;
  const T* y;
  index_t incy;
  T* a;
  index_t lda;
  index_t m, n;
  T alpha;
};

constexpr index_t kStretch = 256;  // rows whose scaled x values are held at once

// Rows [0, q) of column j: A(i,j) = A(i,j) + ax(i)*y(j), ax(i) = x(i)*alpha taken from `ax`
// (held scaled x values) or formed here from a contiguous x.
template <class V, class T, bool Held, bool Prefetch>
[[gnu::always_inline]] inline void tile_column(const ger<T>& g, const T* ax, T* col, T yj,
                                               index_t rows) {
  constexpr int W = lanes<V>;
  if constexpr (Prefetch) {
    prefetch_write(col + 2 * g.lda);
    prefetch_write(col + 2 * g.lda, 64);
  }
  const T alpha = g.alpha;  // a local: the stores below cannot change it
  auto scaled = [&](index_t i) {
    if constexpr (Held) {
      return vload<V>(ax + i);
    } else {
      return vload<V>(ax + i) * alpha;
    }
  };
  auto scaled1 = [&](index_t i) {
    if constexpr (Held) {
      return ax[i];
    } else {
      return ax[i] * alpha;
    }
  };
  index_t i = 0;
  for (; i + 2 * W <= rows; i += 2 * W) {
    const V u = vload<V>(col + i) + scaled(i) * yj;
    const V v = vload<V>(col + i + W) + scaled(i + W) * yj;
    vstore(col + i, u);
    vstore(col + i + W, v);
  }
  for (; i + W <= rows; i += W) vstore(col + i, vload<V>(col + i) + scaled(i) * yj);
  for (; i < rows; ++i) col[i] = col[i] + scaled1(i) * yj;
}

template <class V, class T, bool Prefetch>
[[gnu::always_inline]] inline void update(const ger<T>& g, index_t tile) {
  const index_t q = g.m - g.m % tile;
  if (g.incx == 1) {
    // Whole columns, streaming: x(i)*alpha formed again for every column.
    for (index_t j = 0; j < g.n; ++j)
      tile_column<V, T, false, Prefetch>(g, g.x, g.a + j * g.lda, g.y[j * g.incy], q);
  } else {
    T ax[kStretch];
    for (index_t r0 = 0; r0 < q; r0 += kStretch) {
      const index_t rows = q - r0 < kStretch ? q - r0 : kStretch;
      for (index_t i = 0; i < rows; ++i) ax[i] = g.x[(r0 + i) * g.incx] * g.alpha;
      for (index_t j = 0; j < g.n; ++j)
        tile_column<V, T, true, Prefetch>(g, ax, g.a + r0 + j * g.lda, g.y[j * g.incy], rows);
    }
  }
  if (q == g.m) return;
  for (index_t j = 0; j < g.n; ++j) {
    const T ya = g.y[j * g.incy] * g.alpha;
    T* col = g.a + j * g.lda;
    for (index_t i = q; i < g.m; ++i) col[i] = col[i] + g.x[i * g.incx] * ya;
  }
}

template <class V, class T>
[[gnu::always_inline]] inline void update(const ger<T>& g, index_t tile, bool prefetch) {
  prefetch ? update<V, T, true>(g, tile) : update<V, T, false>(g, tile);
}

template <class T>
void update_scalar(const ger<T>& g, index_t t, bool p) {
  update<T>(g, t, p);
}
template <class T>
void update_sse2(const ger<T>& g, index_t t, bool p) {
  update<sse_t<T>>(g, t, p);
}
template <class T>
YLA_AVX2 void update_avx2(const ger<T>& g, index_t t, bool p) {
  update<avx_t<T>>(g, t, p);
}

template <class T>
void kernel(const std::int32_t* m, const std::int32_t* n, const T* alpha, const T* x,
            const std::int32_t* incx, const T* y, const std::int32_t* incy, T* a,
            const std::int32_t* lda, index_t tile) {
  const bool prefetch = __f___qv_zhr_get_chip_() > 1;
  if (*m <= 0 || *n <= 0) return;
  ger<T> g;
  g.alpha = *alpha;
  if (g.alpha == g.alpha - g.alpha) return;  // alpha is +0 or -0
  g.m = *m;
  g.n = *n;
  g.incx = *incx;
  g.incy = *incy;
  g.x = origin(x, g.m, g.incx);
  g.y = origin(y, g.n, g.incy);
  g.a = a;
  g.lda = *lda;
  by_simd(update_scalar<T>, update_sse2<T>, update_avx2<T>, g, tile, prefetch);
}

}  // namespace

YLA_INTERNAL void __f___qv_pp_dger_(const std::int32_t* m, const std::int32_t* n,
                                    const double* alpha, const double* x, const std::int32_t* incx,
                                    const double* y, const std::int32_t* incy, double* a,
                                    const std::int32_t* lda) {
  kernel(m, n, alpha, x, incx, y, incy, a, lda, 13);
}

YLA_INTERNAL void __f___qv_pp_sgerx_(const std::int32_t* m, const std::int32_t* n,
                                     const float* alpha, const float* x, const std::int32_t* incx,
                                     const float* y, const std::int32_t* incy, float* a,
                                     const std::int32_t* lda) {
  kernel(m, n, alpha, x, incx, y, incy, a, lda, 16);
}

YLA_INTERNAL void __f___qv_pp_sger_(const std::int32_t* m, const std::int32_t* n,
                                    const float* alpha, const float* x, const std::int32_t* incx,
                                    const float* y, const std::int32_t* incy, float* a,
                                    const std::int32_t* lda) {
  const float al = *alpha;
  if (*m == 0 || *n == 0 || al == 0.0f) return;
  const index_t rows = *m, cols = *n, ld = *lda, ix = *incx, iy = *incy;
  if (ix <= 0 || iy <= 0) {
    const float* xw = origin(x, rows, ix);
    const float* yw = origin(y, cols, iy);
    for (index_t j = 0; j < cols; ++j) {
      const float yj = yw[j * iy];
      if (yj == 0.0f) continue;
      const float t = al * yj;
      float* col = a + j * ld;
      for (index_t i = 0; i < rows; ++i) col[i] = col[i] + xw[i * ix] * t;
    }
    return;
  }
  if (aligned(a, 8) && ld % 2 == 0) {
    __f___qv_pp_sgerx_(m, n, alpha, x, incx, y, incy, a, lda);
    return;
  }
  const bool two = ld % 2 != 0;
  const index_t cstep = two ? 2 : 1;
  const std::int32_t set_lda = static_cast<std::int32_t>(cstep * ld);
  const std::int32_t set_incy = static_cast<std::int32_t>(cstep * iy);
  for (int set = 0; set < (two ? 2 : 1); ++set) {
    const std::int32_t count =
        static_cast<std::int32_t>(two ? (set == 0 ? (cols + 1) / 2 : cols / 2) : cols);
    float* first = a + set * ld;
    const float* sy = y + set * iy;
    std::int32_t sm = *m;
    const float* sx = x;
    float* sa = first;
    if (!aligned(first, 8)) {
      const float t = al * x[0];
      for (index_t k = 0; k < count; ++k)
        first[k * cstep * ld] = first[k * cstep * ld] + t * sy[k * cstep * iy];
      --sm;
      sx += ix;
      ++sa;
    }
    __f___qv_pp_sgerx_(&sm, &count, alpha, sx, incx, sy, &set_incy, sa, &set_lda);
  }
}
