// Complex rank-1 updates in COMPLEX(4) and COMPLEX(8).
//
// Complex rank-1 updates, A := alpha*x*conj(y)' + A (..gerc) and A := alpha*x*y' + A (..geru), in
// COMPLEX(4) and COMPLEX(8), one core. COMPLEX(4) forms every product of two single-precision
// parts exactly in double and rounds each part to double and then to single (sgl() below); for
// COMPLEX(8) sgl() is nothing.
//
// Columns in blocks of 4, then the left-over columns one at a time (the blocks change no result):
//     w(j) = sgl(alpha*conj(y(j)))   or   sgl(alpha*y(j)),  once per column
//     DO i = 1, M:  A(i,j) = A(i,j) + sgl(x(i)*w(j))
// With a chip mode above 1 the row loops of the blocks prefetch for writing, in the step on row
// i < M, D bytes beyond A(i, j + mod(i-1, 4)) (D = 80 for COMPLEX(8), 68 for COMPLEX(4)).
// COMPLEX(8) has vector paths (SSE2, AVX2, AVX-512), which form each product as the toolkit
// describes, with the same roundings; the rows before the first column's first vector boundary
// go one at a time, so that the vector accesses do not split cache lines.
#include "kernels/level12/simd_toolkit.hpp"
#include "kernels/level12/level12.hpp"

namespace {

using namespace yla;
using namespace yla::level12;

// What an element holds before its product is added: A as it is (the rank-1 update), or the
// beta step of a COMPLEX(8) GEMM with depth 1: (+0, +0) without reading A, or A*beta.
enum start_mode : int { kKeep = 0, kClear = 1, kScale = 2 };

template <class T>
using zger = ger_operands<complex_of<T>>;

template <class T, bool Conj>
inline complex_of<T> column_factor(const zger<T>& g, index_t j) {
  const complex_of<T> yj = g.y[j * g.incy];
  return narrow<T>(Conj ? mulc<double>(yj, g.alpha) : mul<double>(yj, g.alpha));
}

template <class T, int Start>
inline complex_of<T> start1(const complex_of<T>& e, const complex_of<T>& beta) {
  if constexpr (Start == kClear) {
    return {T(0), T(0)};
  } else if constexpr (Start == kScale) {
    return product(e, beta);
  } else {
    return e;
  }
}

// The scalar loops: every column, every row.
template <class T, bool Conj, int Start>
void scalar_update(const zger<T>& g, bool prefetch) {
  const index_t distance = sizeof(T) == 8 ? 80 : 68;
  const index_t blocked = g.n - g.n % 4;
  for (index_t j = 0; j < g.n; ++j) {
    const complex_of<T> w = column_factor<T, Conj>(g, j);
    complex_of<T>* col = g.a + j * g.lda;
    const bool fetch = prefetch && j < blocked && j % 4 == 0;
    for (index_t i = 0; i < g.m; ++i) {
      if (fetch && i < g.m - 1) prefetch_write(g.a + i + (j + i % 4) * g.lda, distance);
      const complex_of<T> p = product(g.x[i * g.incx], w);
      const complex_of<T> e = start1<T, Start>(col[i], g.beta);
      col[i].re = e.re + p.re;
      col[i].im = e.im + p.im;
    }
  }
}

// ---- COMPLEX(8) vector paths: H = lanes/2 rows per step, x(i) and its swapped copy shared by a
// block of 4 columns (the elements are independent, so the blocks change nothing). A strided x is
// gathered into a local stretch first.

constexpr index_t kStretch = 256;

template <class V, int NB, int Start, bool Prefetch>
[[gnu::always_inline]] inline void vector_columns(const zger<double>& g, const c16* x, index_t r0,
                                                  index_t rows, index_t j, const c16* w) {
  constexpr int H = lanes<V> / 2, NF = (NB + H - 1) / H * H;
  factor<V> f[NF], fb[H];
  c16 wv[NF] = {};
#pragma GCC unroll 8
  for (int c = 0; c < NB; ++c) wv[c] = w[c];
#pragma GCC unroll 8
  for (int c = 0; c < NF; c += H) factors_of<V>(&wv[c].re, f + c);
  if constexpr (Start == kScale) {
    c16 bv[H] = {};
    bv[0] = g.beta;
    factors_of<V>(&bv[0].re, fb);
  }
  const index_t lda = g.lda;
  c16* a = g.a + r0 + j * lda;
  auto start = [&](const double* e) __attribute__((always_inline)) {
    if constexpr (Start == kClear) {
      return V{};
    } else if constexpr (Start == kScale) {
      return fb[0].times(vload<V>(e));
    } else {
      return vload<V>(e);
    }
  };
  auto row = [&](index_t i) __attribute__((always_inline)) {
#pragma GCC unroll 8
    for (int c = 0; c < NB; ++c) {
      c16& e = a[i + c * lda];
      const c16 p = product(x[i], w[c]);
      const c16 s0 = start1<double, Start>(e, g.beta);
      e.re = s0.re + p.re;
      e.im = s0.im + p.im;
    }
  };
  // The rows before the first column's first vector boundary one by one.
  const index_t lead_rows = lead(a, sizeof(V), rows);
  index_t i = 0;
  for (; i < lead_rows; ++i) row(i);
  for (; i + H <= rows; i += H) {
    if constexpr (Prefetch) {
      for (int k = 0; k < H; ++k)
        if (r0 + i + k < g.m - 1) prefetch_write(a + i + k + ((r0 + i + k) % 4) * lda, 80);
    }
    const V xv = vload<V>(&x[i].re), sx = swap_parts(xv);
#pragma GCC unroll 8
    for (int c = 0; c < NB; ++c) {
      double* e = &a[i + c * lda].re;
      vstore(e, start(e) + (xv * f[c].re + sx * f[c].im));
    }
  }
  for (; i < rows; ++i) row(i);
}

template <class V, bool Conj, int Start, bool Prefetch>
[[gnu::always_inline]] inline void vector_update(const zger<double>& g) {
  c16 stretch[kStretch];
  const index_t step = g.incx == 1 ? g.m : kStretch;
  for (index_t r0 = 0; r0 < g.m; r0 += step) {
    const index_t rows = g.m - r0 < step ? g.m - r0 : step;
    const c16* x = g.x + r0;
    if (g.incx != 1) {
      for (index_t i = 0; i < rows; ++i) stretch[i] = g.x[(r0 + i) * g.incx];
      x = stretch;
    }
    index_t j = 0;
    for (; j + 4 <= g.n; j += 4) {
      c16 w[4];
      for (int c = 0; c < 4; ++c) w[c] = column_factor<double, Conj>(g, j + c);
      vector_columns<V, 4, Start, Prefetch>(g, x, r0, rows, j, w);
    }
    for (; j < g.n; ++j) {
      const c16 w = column_factor<double, Conj>(g, j);
      vector_columns<V, 1, Start, false>(g, x, r0, rows, j, &w);
    }
  }
}

template <class V, bool Conj>
[[gnu::always_inline]] inline void vector_update(const zger<double>& g, int start, bool prefetch) {
  if (start == kClear) {
    vector_update<V, Conj, kClear, false>(g);
  } else if (start == kScale) {
    vector_update<V, Conj, kScale, false>(g);
  } else if (prefetch) {
    vector_update<V, Conj, kKeep, true>(g);
  } else {
    vector_update<V, Conj, kKeep, false>(g);
  }
}
template <bool Conj>
void update_sse2(const zger<double>& g, int start, bool prefetch) {
  vector_update<v2d, Conj>(g, start, prefetch);
}
template <bool Conj>
YLA_AVX2 void update_avx2(const zger<double>& g, int start, bool prefetch) {
  vector_update<v4d, Conj>(g, start, prefetch);
}
template <bool Conj>
YLA_AVX512 void update_avx512(const zger<double>& g, int start, bool prefetch) {
  vector_update<v8d, Conj>(g, start, prefetch);
}

template <class T, bool Conj>
void run(const zger<T>& g, int start, bool prefetch) {
  if constexpr (sizeof(T) == 8) {
    switch (simd_wide()) {
      case kAvx512:
        return update_avx512<Conj>(g, start, prefetch);
      case kAvx2:
        return update_avx2<Conj>(g, start, prefetch);
      case kSse2:
        return update_sse2<Conj>(g, start, prefetch);
    }
  }
  if (start == kClear) {
    scalar_update<T, Conj, kClear>(g, false);
  } else if (start == kScale) {
    scalar_update<T, Conj, kScale>(g, false);
  } else {
    scalar_update<T, Conj, kKeep>(g, prefetch);
  }
}

template <class T, bool Conj>
void ger(const std::int32_t* m, const std::int32_t* n, const complex_of<T>* alpha,
         const complex_of<T>* x, const std::int32_t* incx, const complex_of<T>* y,
         const std::int32_t* incy, complex_of<T>* a, const std::int32_t* lda) {
  const bool prefetch = __f___qv_zhr_get_chip_() > 1;
  zger<T> g;
  if (!g.set(m, n, alpha, x, incx, y, incy, a, lda) || is_zero(g.alpha)) return;
  run<T, Conj>(g, kKeep, prefetch);
}

// The depth-1 COMPLEX(8) GEMM in one sweep: the small-dimension kernel's beta step of every
// element ((0,0): (+0, +0) without reading; (1,0): A as it is; otherwise A*beta), then the update
// of the rank-1 kernel. With an alpha of (0,0) only the beta step is done.
template <bool Conj>
void ger_beta(const std::int32_t* m, const std::int32_t* n, const c16* alpha, const c16* x,
              const std::int32_t* incx, const c16* y, const std::int32_t* incy, const c16* beta,
              c16* a, const std::int32_t* lda) {
  zger<double> g;
  if (!g.set(m, n, alpha, x, incx, y, incy, a, lda)) return;
  const c16 b = *beta;
  const int start = is_zero(b) ? kClear : is_one(b) ? kKeep : kScale;
  if (is_zero(g.alpha)) {
    if (start == kKeep) return;
    for (index_t j = 0; j < g.n; ++j)
      for (index_t i = 0; i < g.m; ++i) {
        c16& e = g.a[i + j * g.lda];
        e = start == kClear ? c16{0.0, 0.0} : product(e, b);
      }
    return;
  }
  g.beta = b;
  run<double, Conj>(g, start, false);
}

}  // namespace

#define YLA_ZGER(name, T, conj)                                                                    \
  YLA_INTERNAL void name(const std::int32_t* m, const std::int32_t* n, const T* alpha, const T* x, \
                         const std::int32_t* incx, const T* y, const std::int32_t* incy, T* a,     \
                         const std::int32_t* lda) {                                                \
    ger<decltype(T::re), conj>(m, n, alpha, x, incx, y, incy, a, lda);                             \
  }
YLA_ZGER(__f___qv_pp_cgerc_, c8, true)
YLA_ZGER(__f___qv_pp_cgeru_, c8, false)
YLA_ZGER(__f___qv_pp_zgerc_, c16, true)
YLA_ZGER(__f___qv_pp_zgeru_, c16, false)

YLA_INTERNAL void __f___qv_pp_zgeru_beta_(const std::int32_t* m, const std::int32_t* n,
                                          const c16* alpha, const c16* x, const std::int32_t* incx,
                                          const c16* y, const std::int32_t* incy, const c16* beta,
                                          c16* a, const std::int32_t* lda) {
  ger_beta<false>(m, n, alpha, x, incx, y, incy, beta, a, lda);
}
YLA_INTERNAL void __f___qv_pp_zgerc_beta_(const std::int32_t* m, const std::int32_t* n,
                                          const c16* alpha, const c16* x, const std::int32_t* incx,
                                          const c16* y, const std::int32_t* incy, const c16* beta,
                                          c16* a, const std::int32_t* lda) {
  ger_beta<true>(m, n, alpha, x, incx, y, incy, beta, a, lda);
}
