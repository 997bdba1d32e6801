// Complex matrix-vector products in COMPLEX(8) and COMPLEX(4).
//
// Complex matrix-vector products, y := alpha*op(A)*x + beta*y, op(A) = A, its transpose or its
// conjugate transpose: __f___qv_pp_zgemv_ (COMPLEX(8)) and __f___qv_pp_cgemv_ (COMPLEX(4)), one
// core. COMPLEX(4) forms every product of two single-precision parts exactly in double, sums in
// double and rounds to single at the points marked sgl() below; for COMPLEX(8) sgl() is nothing.
//
// Beta pass first: (1,0) nothing, (0,0) stores (+0,+0) without reading, else y = sgl(y*beta).
// Plain form, columns in blocks of B (COMPLEX(8): 4; COMPLEX(4): 6 when A lies on a multiple of
// 8 bytes, 4 otherwise), then the left-over columns one at a time:
//     ax(c) = sgl(alpha*x(j+c));  DO i: t = y(i); t = t + A(i,j+c)*ax(c), c = 0..B-1; y(i) = sgl(t)
//     left-over j: ax = sgl(alpha*x(j)); DO i: y(i) = y(i) + sgl(A(i,j)*ax)
// Transposed and conjugated forms, for each output j:
//     s = 0; DO i: s = s + A(i,j)*x(i) (or conj(A(i,j))*x(i)); y(j) = y(j) + sgl(alpha*s)
// With a chip mode above 1 the row loops of the blocks prefetch, in the step on row i < M,
// D bytes beyond A(i+1, j + mod(i-1, B)); the results are the same.
//
// COMPLEX(8) has vector paths (SSE2, AVX2, AVX-512; vectors of H = 1, 2 or 4 elements, see the
// toolkit for the products). Its sums are double sums taken one term at a time, so its column
// blocks leave no trace and the vector paths block as suits them: the plain form (y contiguous)
// runs H rows per step over blocks of 8 and 4 columns, y(i) kept in a register for the block,
// then the left-over columns one at a time; the transposed and conjugated forms keep the sums of
// K*H outputs in K vectors (lanes = columns) and feed them H rows per step through an H by H
// transposition of elements, so that every sum takes its terms in increasing row order; the
// outputs left over go in blocks of H, then with vectors of fewer lanes. Both forms take the rows
// before the block's first cache-line boundary in A apart (in their place in the order), so that
// the vector accesses to A do not split lines: one by one, or in the plain form with AVX-512 in
// one step with the lanes outside the rows masked, as are the rows after the last whole step.
// On contiguous y the beta pass and the transposed forms' updates of y go a vector at a time.
#include "kernels/level12/simd_toolkit.hpp"
#include "kernels/level12/level12.hpp"

namespace {

using namespace yla;
using namespace yla::level12;

using cd = complex_of<double>;

template <class T>
struct zgemv : gemv_operands<complex_of<T>> {
  complex_of<T> alpha;
  index_t block;
  index_t distance;  // prefetch distance in bytes
};

template <class T>
inline void add_to(complex_of<T>& y, const complex_of<T>& v) {
  y.re = y.re + v.re;
  y.im = y.im + v.im;
}

template <class T, bool Prefetch>
inline void prefetch_row(const zgemv<T>& g, const complex_of<T>* a, index_t i) {
  if constexpr (Prefetch) {
    if (i < g.m - 1) prefetch_read(a + (i + 1) + (i % g.block) * g.lda, g.distance);
  }
}

// The beta pass: (1,0) nothing, (0,0) zeros without reading y, else y = y*beta.
template <class T>
void beta_pass(const zgemv<T>& g, const complex_of<T>& be, index_t leny) {
  if (is_zero(be)) {
    for (index_t k = 0; k < leny; ++k) g.y[k * g.incy] = {0, 0};
  } else if (!is_one(be)) {
    for (index_t k = 0; k < leny; ++k) g.y[k * g.incy] = cplx::product(g.y[k * g.incy], be);
  }
}

template <class T, bool Prefetch>
void plain(const zgemv<T>& g) {
  const index_t b = g.block;
  index_t j = 0;
  for (; j + b <= g.n; j += b) {
    complex_of<T> ax[6];
    for (index_t c = 0; c < b; ++c) ax[c] = cplx::product(g.x[(j + c) * g.incx], g.alpha);
    const complex_of<T>* a = g.a + j * g.lda;
    for (index_t i = 0; i < g.m; ++i) {
      prefetch_row<T, Prefetch>(g, a, i);
      complex_of<T>& y = g.y[i * g.incy];
      cd t = {y.re, y.im};
      for (index_t c = 0; c < b; ++c) add_to(t, mul<double>(a[i + c * g.lda], ax[c]));
      y = narrow<T>(t);
    }
  }
  for (; j < g.n; ++j) {
    const complex_of<T> ax = cplx::product(g.x[j * g.incx], g.alpha);
    const complex_of<T>* a = g.a + j * g.lda;
    for (index_t i = 0; i < g.m; ++i) add_to(g.y[i * g.incy], cplx::product(a[i], ax));
  }
}

template <class T, bool Prefetch, bool Conj>
void dots(const zgemv<T>& g) {
  const index_t b = g.block;
  index_t j = 0;
  auto finish = [&](index_t col, const cd& s) {
    const cd alpha = {g.alpha.re, g.alpha.im};
    add_to(g.y[col * g.incy], narrow<T>(mul<double>(s, alpha)));
  };
  auto term = [](const complex_of<T>& a, const complex_of<T>& x) {
    return Conj ? mulc<double>(a, x) : mul<double>(a, x);
  };
  for (; j + b <= g.n; j += b) {
    cd s[6] = {};
    const complex_of<T>* a = g.a + j * g.lda;
    for (index_t i = 0; i < g.m; ++i) {
      prefetch_row<T, Prefetch>(g, a, i);
      const complex_of<T> x = g.x[i * g.incx];
      for (index_t c = 0; c < b; ++c) add_to(s[c], term(a[i + c * g.lda], x));
    }
    for (index_t c = 0; c < b; ++c) finish(j + c, s[c]);
  }
  for (; j < g.n; ++j) {
    cd s = {0.0, 0.0};
    const complex_of<T>* a = g.a + j * g.lda;
    for (index_t i = 0; i < g.m; ++i) add_to(s, term(a[i], g.x[i * g.incx]));
    finish(j, s);
  }
}

// ---- COMPLEX(8) vector paths --------------------------------------------------------------

// Prefetch of the step on row i < M of a block from column j (the scalar loops' rule).
template <bool Prefetch>
[[gnu::always_inline]] inline void prefetch_rows(const zgemv<double>& g, const c16* a, index_t i,
                                                 int count) {
  if constexpr (Prefetch) {
    for (int k = 0; k < count; ++k)
      if (i + k < g.m - 1) prefetch_read(a + (i + k + 1) + ((i + k) % 4) * g.lda, 72);
  }
}

// Plain form, columns j..j+NB-1 on contiguous y: t = y(i); t = t + A(i,j+c)*ax(c); y(i) = t.
template <class V, int NB, bool Prefetch>
[[gnu::always_inline]] inline void plain_columns(const zgemv<double>& g, index_t j) {
  constexpr int H = lanes<V> / 2, NF = (NB + H - 1) / H * H;
  factor<V> f[NF];
  c16 ax[NF] = {};
#pragma GCC unroll 8
  for (int c = 0; c < NB; ++c) ax[c] = cplx::product(g.x[(j + c) * g.incx], g.alpha);
#pragma GCC unroll 8
  for (int c = 0; c < NF; c += H) factors_of<V>(&ax[c].re, f + c);
  const index_t lda = g.lda, m = g.m;
  const c16* a = g.a + j * lda;
  double* const y = &g.y[0].re;
  auto row = [&](index_t i) __attribute__((always_inline)) {
    if (NB >= 4) prefetch_rows<Prefetch>(g, a, i, 1);
    c16& yi = g.y[i];
    cd t = {yi.re, yi.im};
#pragma GCC unroll 8
    for (int c = 0; c < NB; ++c) add_to(t, mul<double>(a[i + c * lda], ax[c]));
    yi = narrow<double>(t);
  };
  // With AVX-512, the rows before the first column's first vector boundary in one step of the
  // vector that ends there and the rows after the last whole step in one more, the lanes outside
  // the rows masked (not read, not stored); otherwise one by one.
  auto part = [&](index_t i, unsigned char k) __attribute__((always_inline)) {
    if constexpr (lanes<V> == 8) {
      V t = load_lanes(y + 2 * i, k);
#pragma GCC unroll 8
      for (int c = 0; c < NB; ++c) t = t + f[c].times(load_lanes(&a[c * lda].re + 2 * i, k));
      store_lanes(y + 2 * i, k, t);
    }
  };
  const index_t p = lead(a, sizeof(V), m);
  index_t i = 0;
  if constexpr (lanes<V> == 8) {
    if (p > 0) part(p - H, static_cast<unsigned char>(0xff << (2 * (H - p))));
    i = p;
  } else {
    for (; i < p; ++i) row(i);
  }
  for (; i + H <= m; i += H) {
    if (NB >= 4) prefetch_rows<Prefetch>(g, a, i, H);
    V t = vload<V>(y + 2 * i);
#pragma GCC unroll 8
    for (int c = 0; c < NB; ++c) t = t + f[c].times(vload<V>(&a[i + c * lda].re));
    vstore(y + 2 * i, t);
  }
  if constexpr (lanes<V> == 8) {
    if (i < m) part(i, static_cast<unsigned char>((1u << (2 * (m - i))) - 1));
  } else {
    for (; i < m; ++i) row(i);
  }
}

// Rows 0..3 of the four columns from c, one vector per row (AVX-512): each half-vector load
// brings two rows of one column, and one shuffle of whole elements per row picks that row's
// element of each column, where a transposition of whole columns takes two.
[[gnu::always_inline]] inline void rows_of_four(const c16* c, index_t lda, v8d* out) {
  // Rows r and r+1 of columns col and col+1; the upper half is inserted from memory (the
  // compiler would load it and shuffle).
  auto pair = [&](index_t col, index_t row) __attribute__((always_inline)) {
    const v4d lo = vload<v4d>(&c[row + col * lda].re);
    v8d r;
    __asm__("vinsertf64x4 $1, %2, %g1, %0"
            : "=v"(r)
            : "v"(lo), "m"(*reinterpret_cast<const double(*)[4]>(&c[row + (col + 1) * lda].re)));
    return r;
  };
#pragma GCC unroll 2
  for (int h = 0; h < 2; ++h) {
    // Rows 2h and 2h+1 of columns 0 and 1, and of columns 2 and 3.
    const v8d lo = pair(0, 2 * h), hi = pair(2, 2 * h);
    out[2 * h] = __builtin_shufflevector(lo, hi, 0, 1, 4, 5, 8, 9, 12, 13);
    out[2 * h + 1] = __builtin_shufflevector(lo, hi, 2, 3, 6, 7, 10, 11, 14, 15);
  }
}

// The elements at c, c + lda, ... in one vector, joined in registers (storing them and loading
// the vector would stall on the stores).
template <class V>
[[gnu::always_inline]] inline V gather_row(const c16* c, index_t lda) {
  if constexpr (lanes<V> == 2) {
    return vload<V>(&c[0].re);
  } else if constexpr (lanes<V> == 4) {
    return __builtin_shufflevector(vload<v2d>(&c[0].re), vload<v2d>(&c[lda].re), 0, 1, 2, 3);
  } else {
    return __builtin_shufflevector(gather_row<v4d>(c, lda), gather_row<v4d>(c + 2 * lda, lda), 0, 1,
                                   2, 3, 4, 5, 6, 7);
  }
}

// Transposed (Conj: conjugated) form, outputs j..j+K*H-1: sums s(c) over the rows in order.
template <class V, int K, bool Conj, bool Prefetch>
[[gnu::always_inline]] inline void dot_columns(const zgemv<double>& g, index_t j) {
  constexpr int H = lanes<V> / 2;
  const index_t lda = g.lda, m = g.m, incx = g.incx;
  const c16* a = g.a + j * lda;
  V s[K];
#pragma GCC unroll 8
  for (int k = 0; k < K; ++k) s[k] = V{};
  auto add_row = [&](const V* row, const factor<V>& f) __attribute__((always_inline)) {
#pragma GCC unroll 8
    for (int k = 0; k < K; ++k) s[k] = s[k] + f.times(row[k]);
  };

  // One row across the block's columns, gathered: the rows before the first column's first
  // vector boundary and those after the last whole step.
  auto row_at = [&](index_t i) __attribute__((always_inline)) {
    V row[K];
#pragma GCC unroll 8
    for (int k = 0; k < K; ++k) row[k] = gather_row<V>(a + i + k * H * lda, lda);
    add_row(row, factor_at<V, Conj>(&g.x[i * incx].re));
  };
  const index_t p = lead(a, sizeof(V), m);
  index_t i = 0;
  for (; i < p; ++i) row_at(i);
  for (; i + H <= m; i += H) {
    if constexpr (Prefetch) {
      for (int r = 0; r < H; ++r)
        if (i + r < m - 1)
          for (int h = 0; h < K * H; h += 4)
            prefetch_read(a + (i + r + 1) + (h + (i + r) % 4) * lda, 72);
    }
    V rows[K][H];
#pragma GCC unroll 8
    for (int k = 0; k < K; ++k) {
      if constexpr (H == 4) {
        rows_of_four(a + i + k * H * lda, lda, rows[k]);
      } else {
#pragma GCC unroll 8
        for (int c = 0; c < H; ++c) rows[k][c] = vload<V>(&a[i + (k * H + c) * lda].re);
        transpose_elements(rows[k]);
      }
    }
#pragma GCC unroll 8
    for (int r = 0; r < H; ++r) {
      V row[K];
#pragma GCC unroll 8
      for (int k = 0; k < K; ++k) row[k] = rows[k][r];
      add_row(row, factor_at<V, Conj>(&g.x[(i + r) * incx].re));
    }
  }
  for (; i < m; ++i) row_at(i);
  // y(j) = y(j) + alpha*s(j), on contiguous y a vector at a time.
  const factor<V> fa = factor_at<V>(&g.alpha.re);
  double* const y = &g.y[j * g.incy].re;
#pragma GCC unroll 8
  for (int k = 0; k < K; ++k) {
    const V v = fa.times(s[k]);
    if (g.incy == 1) {
      vstore(y + 2 * k * H, vload<V>(y + 2 * k * H) + v);
    } else {
#pragma GCC unroll 8
      for (int c = 0; c < H; ++c) add_to(g.y[(j + k * H + c) * g.incy], cd{v[2 * c], v[2 * c + 1]});
    }
  }
}

// The vector of half as many lanes.
template <class V>
struct half_of;
template <>
struct half_of<v8d> {
  using type = v4d;
};
template <>
struct half_of<v4d> {
  using type = v2d;
};

// Transposed (Conj: conjugated) form, outputs j to the last: blocks of K*H, then of H, then
// those left over with vectors of half as many lanes, down to one output.
template <class V, int K, bool Conj, bool Prefetch>
[[gnu::always_inline]] inline void dot_outputs(const zgemv<double>& g, index_t j) {
  constexpr int H = lanes<V> / 2;
  for (; j + K * H <= g.n; j += K * H) dot_columns<V, K, Conj, Prefetch>(g, j);
  if constexpr (K > 1)
    for (; j + H <= g.n; j += H) dot_columns<V, 1, Conj, Prefetch>(g, j);
  if constexpr (H > 1) {
    if (j < g.n) dot_outputs<typename half_of<V>::type, 1, Conj, Prefetch>(g, j);
  }
}

// Bytes of A past which the transposed forms take 8 columns at a time with AVX-512, not 16:
// this processor's last-level cache. From memory, 16 streams of A run slower than 8.
constexpr std::size_t kSixteenStreamsBytes = std::size_t(32) << 20;

// Transposed (Conj: conjugated) form: blocks of 4 vectors of sums (16 outputs with AVX-512),
// which keep enough sums in flight to hide the latency of the adds, but blocks of 8 outputs with
// AVX-512 where A comes from memory or where its columns lie a multiple of 4 KiB apart (16 of
// them would then fall into one set of the 12-way first-level cache).
template <class V, bool Conj, bool Prefetch>
[[gnu::always_inline]] inline void dot_product(const zgemv<double>& g) {
  if constexpr (lanes<V> == 8) {
    const std::size_t stride = std::size_t(g.lda) * sizeof(c16);
    if (stride % 4096 == 0 || stride * std::size_t(g.n) > kSixteenStreamsBytes)
      return dot_outputs<V, 2, Conj, Prefetch>(g, 0);
  }
  dot_outputs<V, 4, Conj, Prefetch>(g, 0);
}

// The beta pass on contiguous y (len elements): y = y*beta a vector at a time, or zeros.
template <class V>
[[gnu::always_inline]] inline void scale_y(const zgemv<double>& g, const c16& be, index_t len) {
  constexpr int H = lanes<V> / 2;
  double* const y = &g.y[0].re;
  const bool zero = is_zero(be);
  const factor<V> f = factor_at<V>(&be.re);
  index_t i = 0;
  for (; i + H <= len; i += H) vstore(y + 2 * i, zero ? V{} : f.times(vload<V>(y + 2 * i)));
  if constexpr (lanes<V> == 8) {
    const auto k = static_cast<unsigned char>((1u << (2 * (len - i))) - 1);
    if (i < len) store_lanes(y + 2 * i, k, zero ? V{} : f.times(load_lanes(y + 2 * i, k)));
  } else {
    for (; i < len; ++i) g.y[i] = zero ? c16{0, 0} : cplx::product(g.y[i], be);
  }
}

template <class V, bool Prefetch>
[[gnu::always_inline]] inline void vector_product(const zgemv<double>& g, char form) {
  if (is_zero(g.alpha)) return;
  if (form == 'n') {
    if (g.incy != 1) return plain<double, Prefetch>(g);
    index_t j = 0;
    for (; j + 8 <= g.n; j += 8) plain_columns<V, 8, Prefetch>(g, j);
    for (; j + 4 <= g.n; j += 4) plain_columns<V, 4, Prefetch>(g, j);
    for (; j < g.n; ++j) plain_columns<V, 1, false>(g, j);
    return;
  }
  form == 't' ? dot_product<V, false, Prefetch>(g) : dot_product<V, true, Prefetch>(g);
}

template <class V>
[[gnu::always_inline]] inline void vector_product(const zgemv<double>& g, const c16& be, char form,
                                                  bool prefetch) {
  const index_t leny = g.leny(form == 'n');
  if (g.incy != 1)
    beta_pass(g, be, leny);
  else if (!is_one(be))
    scale_y<V>(g, be, leny);
  prefetch ? vector_product<V, true>(g, form) : vector_product<V, false>(g, form);
}
void product_sse2(const zgemv<double>& g, const c16& be, char form, bool prefetch) {
  vector_product<v2d>(g, be, form, prefetch);
}
YLA_AVX2 void product_avx2(const zgemv<double>& g, const c16& be, char form, bool prefetch) {
  vector_product<v4d>(g, be, form, prefetch);
}
YLA_AVX512 void product_avx512(const zgemv<double>& g, const c16& be, char form, bool prefetch) {
  vector_product<v8d>(g, be, form, prefetch);
}

template <class T, bool Prefetch>
void product(const zgemv<T>& g, char form) {
  if (form == 'n') {
    plain<T, Prefetch>(g);
  } else if (form == 't') {
    dots<T, Prefetch, false>(g);
  } else {
    dots<T, Prefetch, true>(g);
  }
}

template <class T>
void gemv(const char* trans, const std::int32_t* m, const std::int32_t* n,
          const complex_of<T>* alpha, const complex_of<T>* a, const std::int32_t* lda,
          const complex_of<T>* x, const std::int32_t* incx, const complex_of<T>* beta,
          complex_of<T>* y, const std::int32_t* incy) {
  const bool prefetch = __f___qv_zhr_get_chip_() > 1;
  if (*m <= 0 || *n <= 0) return;
  zgemv<T> g;
  g.alpha = *alpha;
  const complex_of<T> be = *beta;
  if (is_zero(g.alpha) && is_one(be)) return;
  const char c = static_cast<char>(trans[0] | 0x20);
  const char form = c == 'n' || c == 't' ? c : 'c';
  g.set(form == 'n', m, n, a, lda, x, incx, y, incy);
  if constexpr (sizeof(T) == 8) {
    g.block = 4;
    g.distance = 72;
  } else if (aligned(a, 8)) {
    g.block = 6;
    g.distance = 52;
  } else {
    g.block = 4;
    g.distance = 36;
  }
  if constexpr (sizeof(T) == 8) {
    switch (simd_wide()) {
      case kAvx512:
        return product_avx512(g, be, form, prefetch);
      case kAvx2:
        return product_avx2(g, be, form, prefetch);
      case kSse2:
        return product_sse2(g, be, form, prefetch);
    }
  }
  beta_pass(g, be, g.leny(form == 'n'));
  if (is_zero(g.alpha)) return;
  prefetch ? product<T, true>(g, form) : product<T, false>(g, form);
}

}  // namespace

YLA_INTERNAL void __f___qv_pp_cgemv_(const char* trans, const std::int32_t* m,
                                     const std::int32_t* n, const c8* alpha, const c8* a,
                                     const std::int32_t* lda, const c8* x, const std::int32_t* incx,
                                     const c8* beta, c8* y, const std::int32_t* incy, std::size_t) {
  gemv(trans, m, n, alpha, a, lda, x, incx, beta, y, incy);
}
YLA_INTERNAL void __f___qv_pp_zgemv_(const char* trans, const std::int32_t* m,
                                     const std::int32_t* n, const c16* alpha, const c16* a,
                                     const std::int32_t* lda, const c16* x,
                                     const std::int32_t* incx, const c16* beta, c16* y,
                                     const std::int32_t* incy, std::size_t) {
  gemv(trans, m, n, alpha, a, lda, x, incx, beta, y, incy);
}
