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
  T beta;  // the GEMM entry's beta step (kScale), fused into the same sweep
};

// What an element holds before its product is added: A as it is (the rank-1 update), or the
// beta step of a GEMM with depth 1: +0 without reading A, or A*beta.
enum start_mode : int { kKeep = 0, kClear = 1, kScale = 2 };

constexpr index_t kStretch = 256;  // rows whose scaled x values are held at once

// Rows [0, rows) of column j from `col`: A(i,j) = start(A(i,j)) + u(i)*f, where u(i)*f is
// (x(i)*alpha)*y(j) (Tile: f = y(j), u(i) = x(i)*alpha, taken from `u` when Held, else formed
// here from a contiguous x) or x(i)*(y(j)*alpha) (!Tile: f = y(j)*alpha, u(i) = x(i) from `u`).
template <class V, class T, bool Tile, bool Held, bool Prefetch, int Start>
[[gnu::always_inline]] inline void sweep_column(const ger<T>& g, const T* u, T* col, T f,
                                                index_t rows) {
  constexpr int W = lanes<V>;
  if constexpr (Prefetch && Tile) {
    prefetch_write(col + 2 * g.lda);
    prefetch_write(col + 2 * g.lda, 64);
  }
  const T alpha = g.alpha, beta = g.beta;  // locals: the stores below cannot change them
  auto factor = [&](index_t i) {
    if constexpr (Tile && !Held) {
      return vload<V>(u + i) * alpha;
    } else {
      return vload<V>(u + i);
    }
  };
  auto factor1 = [&](index_t i) {
    if constexpr (Tile && !Held) {
      return u[i] * alpha;
    } else {
      return u[i];
    }
  };
  auto start = [&](index_t i) {
    if constexpr (Start == kClear) {
      return V{} + T(0);
    } else if constexpr (Start == kScale) {
      return vload<V>(col + i) * beta;
    } else {
      return vload<V>(col + i);
    }
  };
  auto start1 = [&](index_t i) {
    if constexpr (Start == kClear) {
      return T(0);
    } else if constexpr (Start == kScale) {
      return col[i] * beta;
    } else {
      return col[i];
    }
  };
  index_t i = 0;
  for (; i + 2 * W <= rows; i += 2 * W) {
    const V p = start(i) + factor(i) * f;
    const V q = start(i + W) + factor(i + W) * f;
    vstore(col + i, p);
    vstore(col + i + W, q);
  }
  for (; i + W <= rows; i += W) vstore(col + i, start(i) + factor(i) * f);
  for (; i < rows; ++i) col[i] = start1(i) + factor1(i) * f;
}

// The whole update. A contiguous x is read in place, column by column, the rows of the last
// partial tile finished in the same sweep; a strided x is first gathered (scaled, for the tile
// rows) into local stretches.
template <class V, class T, bool Prefetch, int Start>
[[gnu::always_inline]] inline void update(const ger<T>& g, index_t tile) {
  const index_t q = g.m - g.m % tile, rest = g.m - q;
  if (g.incx == 1) {
    for (index_t j = 0; j < g.n; ++j) {
      const T yj = g.y[j * g.incy];
      T* col = g.a + j * g.lda;
      sweep_column<V, T, true, false, Prefetch, Start>(g, g.x, col, yj, q);
      if (rest != 0)
        sweep_column<V, T, false, true, false, Start>(g, g.x + q, col + q, yj * g.alpha, rest);
    }
    return;
  }
  T ax[kStretch];
  for (index_t r0 = 0; r0 < q; r0 += kStretch) {
    const index_t rows = q - r0 < kStretch ? q - r0 : kStretch;
    for (index_t i = 0; i < rows; ++i) ax[i] = g.x[(r0 + i) * g.incx] * g.alpha;
    for (index_t j = 0; j < g.n; ++j)
      sweep_column<V, T, true, true, Prefetch, Start>(g, ax, g.a + r0 + j * g.lda, g.y[j * g.incy],
                                                      rows);
  }
  if (rest == 0) return;
  for (index_t i = 0; i < rest; ++i) ax[i] = g.x[(q + i) * g.incx];
  for (index_t j = 0; j < g.n; ++j)
    sweep_column<V, T, false, true, false, Start>(g, ax, g.a + q + j * g.lda,
                                                  g.y[j * g.incy] * g.alpha, rest);
}

template <class V, class T>
[[gnu::always_inline]] inline void update(const ger<T>& g, index_t tile, bool prefetch, int start) {
  if (start == kClear) {
    update<V, T, false, kClear>(g, tile);
  } else if (start == kScale) {
    update<V, T, false, kScale>(g, tile);
  } else {
    prefetch ? update<V, T, true, kKeep>(g, tile) : update<V, T, false, kKeep>(g, tile);
  }
}

template <class T>
void update_scalar(const ger<T>& g, index_t t, bool p, int s) {
  update<T>(g, t, p, s);
}
template <class T>
void update_sse2(const ger<T>& g, index_t t, bool p, int s) {
  update<sse_t<T>>(g, t, p, s);
}
template <class T>
YLA_AVX2 void update_avx2(const ger<T>& g, index_t t, bool p, int s) {
  update<avx_t<T>>(g, t, p, s);
}
YLA_AVX512 void update_avx512(const ger<double>& g, index_t t, bool p, int s) {
  update<v8d>(g, t, p, s);
}

template <class T>
void run(const ger<T>& g, index_t tile, bool prefetch, int start) {
  if constexpr (sizeof(T) == 8) {
    by_simd(update_scalar<T>, update_sse2<T>, update_avx2<T>, update_avx512, g, tile, prefetch,
            start);
  } else {
    by_simd(update_scalar<T>, update_sse2<T>, update_avx2<T>, g, tile, prefetch, start);
  }
}

template <class T>
bool setup(ger<T>& g, const std::int32_t* m, const std::int32_t* n, const T* alpha, const T* x,
           const std::int32_t* incx, const T* y, const std::int32_t* incy, T* a,
           const std::int32_t* lda) {
  if (*m <= 0 || *n <= 0) return false;
  g.alpha = *alpha;
  g.beta = T(1);
  g.m = *m;
  g.n = *n;
  g.incx = *incx;
  g.incy = *incy;
  g.x = origin(x, g.m, g.incx);
  g.y = origin(y, g.n, g.incy);
  g.a = a;
  g.lda = *lda;
  return true;
}

template <class T>
void kernel(const std::int32_t* m, const std::int32_t* n, const T* alpha, const T* x,
            const std::int32_t* incx, const T* y, const std::int32_t* incy, T* a,
            const std::int32_t* lda, index_t tile) {
  const bool prefetch = __f___qv_zhr_get_chip_() > 1;
  ger<T> g;
  if (!setup(g, m, n, alpha, x, incx, y, incy, a, lda)) return;
  if (g.alpha == g.alpha - g.alpha) return;  // alpha is +0 or -0
  run(g, tile, prefetch, kKeep);
}

}  // namespace

YLA_INTERNAL void __f___qv_pp_dger_(const std::int32_t* m, const std::int32_t* n,
                                    const double* alpha, const double* x, const std::int32_t* incx,
                                    const double* y, const std::int32_t* incy, double* a,
                                    const std::int32_t* lda) {
  kernel(m, n, alpha, x, incx, y, incy, a, lda, 13);
}

// The depth-1 REAL(8) GEMM in one sweep: the beta step of every element (beta 0: +0 without
// reading; 1: A as it is; otherwise A*beta), then the update of __f___qv_pp_dger_ (the same
// products, the same tiles). The GEMM entry passes an alpha that is not zero; with one that is,
// only the beta step is done.
YLA_INTERNAL void __f___qv_pp_dger_beta_(const std::int32_t* m, const std::int32_t* n,
                                         const double* alpha, const double* x,
                                         const std::int32_t* incx, const double* y,
                                         const std::int32_t* incy, const double* beta, double* a,
                                         const std::int32_t* lda) {
  ger<double> g;
  if (!setup(g, m, n, alpha, x, incx, y, incy, a, lda)) return;
  const double b = *beta;
  const int start = b == 0.0 ? kClear : b == 1.0 ? kKeep : kScale;
  if (g.alpha == g.alpha - g.alpha) {
    if (start == kKeep) return;
    for (index_t j = 0; j < g.n; ++j)
      for (index_t i = 0; i < g.m; ++i) {
        double& e = g.a[i + j * g.lda];
        e = start == kClear ? 0.0 : e * b;
      }
    return;
  }
  g.beta = b;
  run(g, 13, false, start);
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
