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
// the scaled x values of a stretch of rows kept in a local array; the rows before the first
// column's first vector boundary go one at a time (AVX-512: as one masked access of the vector
// that holds them), so that the vector accesses do not split cache lines.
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
using namespace yla::level12;

// Its beta is the depth-1 GEMM entry's beta step (kScale), fused into the same sweep.
template <class T>
using ger = ger_operands<T>;

// What an element holds before its product is added: A as it is (the rank-1 update), or the
// beta step of a GEMM with depth 1: +0 without reading A, or A*beta.
enum start_mode : int { kKeep = 0, kClear = 1, kScale = 2 };

// Rows whose factors are held at once.
template <class T>
constexpr index_t kStretch = 4096 / sizeof(T);

// An element (scalar or vector of T) as its start mode leaves it before its product is added.
template <int Start, class E, class T>
[[gnu::always_inline]] inline E start_value(E e, T beta) {
  if constexpr (Start == kClear) {
    return E{} + T(0);
  } else if constexpr (Start == kScale) {
    return e * beta;
  } else {
    return e;
  }
}

// Asks for the NB columns two columns on from `col`, ahead of their writes.
template <int NB, class T>
[[gnu::always_inline]] inline void prefetch_columns(T* col, index_t lda) {
  for (int c = 0; c < NB; ++c) {
    prefetch_write(col + (c + 2) * lda);
    prefetch_write(col + (c + 2) * lda, 64);
  }
}

// AVX-512: the rows of a column before its first vector boundary, taken as one masked access of
// the aligned vector that holds them: the vector's first row (k - 8, for the k rows before the
// boundary; negative) and the mask of its lanes that hold rows 0 to min(k, rows) - 1. The mask
// is 0 where the column starts on a boundary or off its element size.
struct masked_head {
  index_t at;
  unsigned char mask;
  masked_head(const double* col, index_t rows) {
    const index_t k = lead(col, sizeof(v8d), 8), cnt = k < rows ? k : rows;
    at = k - 8;
    mask = static_cast<unsigned char>(((1u << cnt) - 1) << (8 - k));
  }
};

// Rows [0, rows) of NB columns from `col`: A(i,j+c) = start(A(i,j+c)) + u(i)*f(c), where u(i)*f(c)
// is (x(i)*alpha)*y(j+c) (the tile rows: u(i) = x(i)*alpha, f(c) = y(j+c)) or x(i)*(y(j+c)*alpha)
// (the rows after the last whole tile: u(i) = x(i), f(c) = y(j+c)*alpha). u(i) is read once for
// the NB columns; the last rows of a column short of a vector go masked (AVX-512) or one by one.
template <class V, class T, int NB, int Start, bool Prefetch>
[[gnu::always_inline]] inline void sweep_columns(const ger<T>& g, const T* u, T* col, const T* f,
                                                 index_t rows) {
  constexpr int W = lanes<V>;
  const index_t lda = g.lda;
  const T beta = g.beta;  // a local: the stores below cannot change it
  if constexpr (Prefetch) prefetch_columns<NB>(col, lda);
  auto start = [&](auto e) __attribute__((always_inline)) {
    return start_value<Start>(e, beta);
  };
  [[maybe_unused]] auto row = [&](index_t i) __attribute__((always_inline)) {
#pragma GCC unroll 4
    for (int c = 0; c < NB; ++c) {
      T& e = col[c * lda + i];
      e = start(e) + u[i] * f[c];
    }
  };
  // The lanes of rows i.. that mask k selects.
  [[maybe_unused]] auto masked = [&](index_t i, auto k) __attribute__((always_inline)) {
    V uv = load_lanes(u + i, k);
#pragma GCC unroll 4
    for (int c = 0; c < NB; ++c) {
      T* p = col + c * lda + i;
      store_lanes(p, k, start(load_lanes(p, k)) + uv * f[c]);
    }
  };
  index_t i = 0;
  // The rows before the first column's first vector boundary.
  if constexpr (std::is_same_v<V, v8d>) {
    const masked_head h(col, rows);
    if (h.mask != 0) {
      masked(h.at, h.mask);
      i = h.at + W;
    }
  } else if constexpr (W > 1) {
    for (const index_t p = lead(col, sizeof(V), rows); i < p; ++i) row(i);
  }
  for (; i + W <= rows; i += W) {
    V uv = vload<V>(u + i);
#pragma GCC unroll 4
    for (int c = 0; c < NB; ++c) {
      T* p = col + c * lda + i;
      vstore(p, start(vload<V>(p)) + uv * f[c]);
    }
  }
  if (i >= rows) return;
  if constexpr (std::is_same_v<V, v8d>) {
    masked(i, static_cast<unsigned char>((1u << (rows - i)) - 1));
  } else {
    for (; i < rows; ++i) row(i);
  }
}

// Whole columns from a contiguous x, NB at a time: the tile rows (i < q) take (x(i)*alpha)*f(c),
// the rows after them x(i)*fa(c), fa(c) = f(c)*alpha; the vector that holds row q takes each
// lane's own product (both formed, then chosen lane by lane), so that no access overlaps one
// before it in the column. The last rows short of a vector go masked (AVX-512) or one by one.
template <class V, class T, int NB, int Start, bool Prefetch>
[[gnu::always_inline]] inline void whole_columns(const ger<T>& g, T* col, const T* f, const T* fa,
                                                 index_t q) {
  constexpr int W = lanes<V>;
  const index_t lda = g.lda, m = g.m;
  const T beta = g.beta, alpha = g.alpha;  // locals: the stores below cannot change them
  const T* const x = g.x;
  if constexpr (Prefetch) prefetch_columns<NB>(col, lda);
  auto start = [&](auto e) __attribute__((always_inline)) {
    return start_value<Start>(e, beta);
  };
  // Rows i..i+W-1 (the lanes that mask k selects when Masked): the products, each lane by its
  // row.
  auto step = [&]<bool Masked>(index_t i, unsigned char k) __attribute__((always_inline)) {
    V xv;
    if constexpr (Masked) {
      xv = load_lanes(x + i, k);
    } else {
      xv = vload<V>(x + i);
    }
    const V xa = xv * alpha;
    V p[NB];
    if (i + W <= q) {
#pragma GCC unroll 4
      for (int c = 0; c < NB; ++c) p[c] = xa * f[c];
    } else if (i >= q) {
#pragma GCC unroll 4
      for (int c = 0; c < NB; ++c) p[c] = xv * fa[c];
    } else if constexpr (W > 1) {
      using M = decltype(xv < xv);
      using E = std::remove_cvref_t<decltype(M{}[0])>;
      M lane{};
      for (int l = 0; l < W; ++l) lane[l] = static_cast<E>(l);
      const M tile = lane < static_cast<E>(q - i);
#pragma GCC unroll 4
      for (int c = 0; c < NB; ++c) p[c] = tile ? xa * f[c] : xv * fa[c];
    }
#pragma GCC unroll 4
    for (int c = 0; c < NB; ++c) {
      T* e = col + c * lda + i;
      if constexpr (Masked) {
        store_lanes(e, k, start(load_lanes(e, k)) + p[c]);
      } else {
        vstore(e, start(vload<V>(e)) + p[c]);
      }
    }
  };
  [[maybe_unused]] auto row = [&](index_t i) __attribute__((always_inline)) {
#pragma GCC unroll 4
    for (int c = 0; c < NB; ++c) {
      T& e = col[c * lda + i];
      e = start(e) + (i < q ? (x[i] * alpha) * f[c] : x[i] * fa[c]);
    }
  };
  index_t i = 0;
  if constexpr (std::is_same_v<V, v8d>) {
    // The rows before the first column's first vector boundary, the whole vectors, the rest.
    const masked_head h(col, m);
    if (h.mask != 0) {
      step.template operator()<true>(h.at, h.mask);
      i = h.at + W;
    }
    for (; i + W <= m; i += W) step.template operator()<false>(i, 0);
    if (i < m) step.template operator()<true>(i, static_cast<unsigned char>((1u << (m - i)) - 1));
    return;
  } else if constexpr (W > 1) {
    // The rows before the first column's first vector boundary one by one.
    for (const index_t p = lead(col, sizeof(V), m); i < p; ++i) row(i);
    for (; i + W <= m; i += W) step.template operator()<false>(i, 0);
  }
  for (; i < m; ++i) row(i);
}

// Columns in blocks of 4, then one at a time: rows [0, rows) from `a` with the held factors u
// (Held), or, from a contiguous x, the tile rows [0, q) and the rows after them in one sweep.
template <class V, class T, int Start, bool Prefetch, bool Held>
[[gnu::always_inline]] inline void sweep(const ger<T>& g, const T* u, T* a, index_t rows, index_t q,
                                         bool scale_y) {
  auto block = [&]<int NB>(index_t j) __attribute__((always_inline)) {
    T f[NB], fa[NB];
#pragma GCC unroll 4
    for (int c = 0; c < NB; ++c) {
      f[c] = g.y[(j + c) * g.incy];
      fa[c] = f[c] * g.alpha;
    }
    T* col = a + j * g.lda;
    if constexpr (Held) {
      sweep_columns<V, T, NB, Start, Prefetch>(g, u, col, scale_y ? fa : f, rows);
    } else {
      whole_columns<V, T, NB, Start, Prefetch>(g, col, f, fa, q);
    }
  };
  index_t j = 0;
  for (; j + 4 <= g.n; j += 4) block.template operator()<4>(j);
  for (; j < g.n; ++j) block.template operator()<1>(j);
}

// The whole update: from a contiguous x, whole columns; from a strided one, the tile rows in
// stretches of held factors x(i)*alpha, then the rows after the last whole tile, gathered.
template <class V, class T, bool Prefetch, int Start>
[[gnu::always_inline]] inline void update(const ger<T>& g, index_t tile) {
  constexpr index_t S = kStretch<T>;
  const index_t q = g.m - g.m % tile, rest = g.m - q;
  if (g.incx == 1) return sweep<V, T, Start, Prefetch, false>(g, nullptr, g.a, g.m, q, false);
  // The held factors, with a vector's room either side for the masked accesses at the ends of
  // a column.
  T held[S + 16];
  T* const u = held + 8;
  for (index_t r0 = 0; r0 < q; r0 += S) {
    const index_t rows = q - r0 < S ? q - r0 : S;
    for (index_t i = 0; i < rows; ++i) u[i] = g.x[(r0 + i) * g.incx] * g.alpha;
    sweep<V, T, Start, Prefetch, true>(g, u, g.a + r0, rows, 0, false);
  }
  if (rest == 0) return;
  for (index_t i = 0; i < rest; ++i) u[i] = g.x[(q + i) * g.incx];
  sweep<V, T, Start, false, true>(g, u, g.a + q, rest, 0, true);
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
void kernel(const std::int32_t* m, const std::int32_t* n, const T* alpha, const T* x,
            const std::int32_t* incx, const T* y, const std::int32_t* incy, T* a,
            const std::int32_t* lda, index_t tile) {
  const bool prefetch = __f___qv_zhr_get_chip_() > 1;
  ger<T> g;
  if (!g.set(m, n, alpha, x, incx, y, incy, a, lda)) return;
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
  if (!g.set(m, n, alpha, x, incx, y, incy, a, lda)) return;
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
