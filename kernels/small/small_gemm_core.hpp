// The template behind the four small-dimension GEMM kernels (declared in small/small_gemm.hpp).
#pragma once

#include "kernels/small/small_gemm.hpp"
#include "kernels/level12/simd_toolkit.hpp"
#include "kernels/level12/level12.hpp"
#include "kernels/precision.hpp"

namespace yla::small {

using i32 = std::int32_t;
using i64 = std::int64_t;

// Element arithmetic of each precision. Real: every product and sum rounded to the element
// type. Complex: products by the rule of common/complex_arith.hpp (COMPLEX(4): exact products
// combined in double and rounded once to single), a COMPLEX(4) product settled before it feeds
// the next one (see cplx::settled); sums in the element's precision.
template <class T>
struct arith {
  static constexpr bool is_complex = false;
  static T mul(T a, T b) { return a * b; }
  static T add(T a, T b) { return a + b; }
  static T conj(T a) { return a; }
  static T zero() { return T(0); }
  static bool is_zero(T a) { return a == T(0); }
  static bool is_one(T a) { return a == T(1); }
};

template <class R>
struct complex_arith {
  using T = complex_of<R>;
  static constexpr bool is_complex = true;
  static T mul(T x, T y) {
    if constexpr (sizeof(R) == 4)
      return cplx::settled(cplx::product(x, y));
    else
      return cplx::product(x, y);
  }
  static T add(T x, T y) { return {x.re + y.re, x.im + y.im}; }
  static T conj(T x) { return {x.re, -x.im}; }
  static T zero() { return {R(0), R(0)}; }
  static bool is_zero(T x) { return cplx::is_zero(x); }
  static bool is_one(T x) { return cplx::is_one(x); }
};
template <>
struct arith<c8> : complex_arith<float> {};
template <>
struct arith<c16> : complex_arith<double> {};

// Operand forms: N as stored, T transposed, C conjugate-transposed.
enum form : int { N = 0, T = 1, C = 2 };

// The shape classes, tested in this order.
enum shape : int { few_rows, few_cols, short_inner, several_small };

// The k from which a dot-form sum starts from its first product (below it, from +0).
template <class E>
int dot_start(shape s, i32 small, form fa, form fb) {
  if (s == short_inner) return 1;
  if constexpr (!arith<E>::is_complex) {
    if (s == several_small) return 9;
    return small == 2 ? 9 : 7;
  } else {
    // Columns: small dimension 1, 2, 3, then the several-small-dimensions class. Rows: the
    // pairs TN, TT, TC, CN, CT, CC.
    static constexpr int rows4[6][4] = {{8, 9, 5, 8}, {8, 9, 5, 8}, {7, 7, 5, 7},
                                        {7, 7, 5, 7}, {7, 7, 5, 7}, {6, 7, 5, 6}};
    static constexpr int rows8[6][4] = {{11, 8, 5, 11}, {11, 8, 5, 11}, {8, 8, 5, 8},
                                        {8, 7, 5, 8},   {8, 7, 5, 8},   {6, 5, 5, 6}};
    static constexpr int cols4[6][3] = {{8, 9, 5}, {8, 9, 5}, {7, 7, 5},
                                        {7, 7, 5}, {7, 7, 5}, {6, 7, 5}};
    static constexpr int cols8[6][3] = {{11, 8, 5}, {11, 8, 5}, {8, 7, 5},
                                        {8, 8, 5},  {8, 8, 5},  {6, 5, 5}};
    const int pair = fa == T ? fb : 3 + fb;  // fa is T or C here
    const bool single = sizeof(E) == 8;
    if (s == few_cols) return single ? cols4[pair][small - 1] : cols8[pair][small - 1];
    const int col = s == several_small ? 3 : small - 1;
    return single ? rows4[pair][col] : rows8[pair][col];
  }
}

template <class E>
struct operands {
  using A = arith<E>;
  form fa, fb;
  const E *a, *b;
  i64 lda, ldb;
  E op_a(i32 i, i32 l) const {  // op(A)(i, l), zero-based; only the dot form reads it
    const E v = a[l + i * lda];
    return fa == C ? A::conj(v) : v;
  }
  E op_b(i32 l, i32 j) const {
    if (fb == N) return b[l + j * ldb];
    const E v = b[j + l * ldb];
    return fb == C ? A::conj(v) : v;
  }
};

// ---- Vectorised element sequences ------------------------------------------------------------
//
// The loops below work on packs of independent result elements (rows i of a column, or columns j
// of a row): every lane receives exactly the scalar sequence of its element, in the same order
// and with the same operand order, so the packs change no result. A pack type P gives S (the
// value of n elements), loads and stores (contiguous, or strided for gathers and scatters), a
// broadcast, and the element arithmetic. The scalar pack (n = 1) takes the leftover elements.

#define YLA_ASP_INLINE [[gnu::always_inline]] inline

template <class E>
struct scalar_pack {
  using A = arith<E>;
  using S = E;
  static constexpr int n = 1;
  YLA_ASP_INLINE static S load(const E* p) { return *p; }
  YLA_ASP_INLINE static S gather(const E* p, i64) { return *p; }
  YLA_ASP_INLINE static void store(E* p, S v) { *p = v; }
  YLA_ASP_INLINE static void scatter(E* p, i64, S v) { *p = v; }
  YLA_ASP_INLINE static S bcast(E x) { return x; }
  YLA_ASP_INLINE static S zero() { return A::zero(); }
  YLA_ASP_INLINE static S mul(S x, S y) { return A::mul(x, y); }
  YLA_ASP_INLINE static S add(S x, S y) { return A::add(x, y); }
  YLA_ASP_INLINE static S conj(S x) { return A::conj(x); }
  YLA_ASP_INLINE static void load_t(const E* p, i64, S* out) { out[0] = *p; }
};

// Real elements in a vector V of lanes<V> elements.
template <class E, class V>
struct real_pack {
  using S = V;
  static constexpr int n = level12::lanes<V>;
  YLA_ASP_INLINE static S load(const E* p) { return level12::vload<V>(p); }
  YLA_ASP_INLINE static S gather(const E* p, i64 s) {
    V v;
#pragma GCC unroll 16
    for (int q = 0; q < n; ++q) v[q] = p[q * s];
    return v;
  }
  YLA_ASP_INLINE static void store(E* p, S v) {
    level12::vstore(p, v);
  }
  YLA_ASP_INLINE static void scatter(E* p, i64 s, S v) {
#pragma GCC unroll 16
    for (int q = 0; q < n; ++q) p[q * s] = v[q];
  }
  YLA_ASP_INLINE static S bcast(E x) {
    V v;
#pragma GCC unroll 16
    for (int q = 0; q < n; ++q) v[q] = x;
    return v;
  }
  YLA_ASP_INLINE static S zero() {
    return V{};
  }
  YLA_ASP_INLINE static S mul(S x, S y) {
    return x * y;
  }
  YLA_ASP_INLINE static S add(S x, S y) {
    return x + y;
  }
  YLA_ASP_INLINE static S conj(S x) {
    return x;
  }
  // out[r] = (p[r], p[r + ld], ..., p[r + (n-1) ld]) for r < n: n columns of n elements.
  YLA_ASP_INLINE static void load_t(const E* p, i64 ld, S* out) {
    if constexpr (n == 2 || n == 4) {
#pragma GCC unroll 16
      for (int q = 0; q < n; ++q) out[q] = load(p + q * ld);
      level12::transpose(out);
    } else {
#pragma GCC unroll 16
      for (int r = 0; r < n; ++r) out[r] = gather(p + r, ld);
    }
  }
};

typedef double v1d __attribute__((vector_size(8)));

// Complex elements, parts interleaved (real, imaginary, real, ...) in a vector of parts SV; the
// products are formed in the vector D of doubles with as many lanes (for COMPLEX(4): exact
// products, the difference or sum rounded once to single precision).
template <class E, class SV, class D>
struct complex_pack {
  using R = decltype(E{}.re);
  using S = SV;
  static constexpr int parts = level12::lanes<SV>;
  static constexpr int n = parts / 2;
  using I = std::conditional_t<sizeof(R) == 8, std::int64_t, std::int32_t>;
  using IV = decltype(SV{} < SV{});  // integer vectors of the parts' and the products' widths
  using DM = decltype(D{} < D{});
  YLA_ASP_INLINE static S load(const E* p) { return level12::vload<SV>(p); }
  // COMPLEX(4): one element is one 64-bit lane of UV; COMPLEX(8): one element is a v2d.
  using UV = std::conditional_t<sizeof(SV) == 16, level12::v2d, v1d>;
  YLA_ASP_INLINE static double bits(const E* p) {
    double d;
    __builtin_memcpy(&d, p, 8);
    return d;
  }
  YLA_ASP_INLINE static S gather(const E* p, i64 s) {
    if constexpr (sizeof(R) == 4) {
      UV u;
#pragma GCC unroll 16
      for (int q = 0; q < n; ++q) u[q] = bits(p + q * s);
      return reinterpret_cast<S>(u);
    } else if constexpr (n == 1) {
      return load(p);
    } else {
      return __builtin_shufflevector(level12::vload<level12::v2d>(p),
                                     level12::vload<level12::v2d>(p + s), 0, 1, 2, 3);
    }
  }
  YLA_ASP_INLINE static void store(E* p, S v) {
    level12::vstore(p, v);
  }
  YLA_ASP_INLINE static void scatter(E* p, i64 s, S v) {
    if constexpr (sizeof(R) == 4) {
      const UV u = reinterpret_cast<UV>(v);
#pragma GCC unroll 16
      for (int q = 0; q < n; ++q) __builtin_memcpy(p + q * s, &u[q], 8);
    } else if constexpr (n == 1) {
      store(p, v);
    } else {
      level12::vstore(p, __builtin_shufflevector(v, v, 0, 1));
      level12::vstore(p + s, __builtin_shufflevector(v, v, 2, 3));
    }
  }
  YLA_ASP_INLINE static S bcast(E x) {
    if constexpr (sizeof(R) == 4) {
      UV u;
#pragma GCC unroll 16
      for (int q = 0; q < n; ++q) u[q] = bits(&x);
      return reinterpret_cast<S>(u);
    } else if constexpr (n == 1) {
      return load(&x);
    } else {
      const level12::v2d h = level12::vload<level12::v2d>(&x);
      return __builtin_shufflevector(h, h, 0, 1, 0, 1);
    }
  }
  YLA_ASP_INLINE static S zero() {
    return SV{};
  }
  // (x.re*y.re - x.im*y.im, x.re*y.im + x.im*y.re) in each element.
  YLA_ASP_INLINE static S mul(S xs, S ys) {
    D x, y;
    if constexpr (sizeof(R) == 8) {
      x = xs, y = ys;
    } else {
      x = __builtin_convertvector(xs, D), y = __builtin_convertvector(ys, D);
    }
    D xe, xo, yw, r;
    if constexpr (parts == 2) {
      xe = __builtin_shuffle(x, DM{0, 0});
      xo = __builtin_shuffle(x, DM{1, 1});
      yw = __builtin_shuffle(y, DM{1, 0});
      const D p = xe * y, q = xo * yw;
      r = __builtin_shuffle(p - q, p + q, DM{0, 3});
    } else {
      xe = __builtin_shuffle(x, DM{0, 0, 2, 2});
      xo = __builtin_shuffle(x, DM{1, 1, 3, 3});
      yw = __builtin_shuffle(y, DM{1, 0, 3, 2});
      const D p = xe * y, q = xo * yw;
      r = __builtin_shuffle(p - q, p + q, DM{0, 5, 2, 7});
    }
    if constexpr (sizeof(R) == 8)
      return r;
    else
      return __builtin_convertvector(r, SV);
  }
  YLA_ASP_INLINE static S add(S x, S y) {
    return x + y;
  }
  YLA_ASP_INLINE static S conj(S x) {
    IV m;
#pragma GCC unroll 16
    for (int q = 0; q < parts; ++q) m[q] = q & 1 ? I(1) << (8 * sizeof(I) - 1) : 0;
    return reinterpret_cast<S>(reinterpret_cast<IV>(x) ^ m);
  }
  // out[r] = (p[r], p[r + ld], ...) for r < n, as real_pack::load_t.
  YLA_ASP_INLINE static void load_t(const E* p, i64 ld, S* out) {
    if constexpr (n == 1) {
      out[0] = load(p);
    } else {
      const S v0 = load(p), v1 = load(p + ld);
      out[0] = __builtin_shuffle(v0, v1, IV{0, 1, 4, 5});
      out[1] = __builtin_shuffle(v0, v1, IV{2, 3, 6, 7});
    }
  }
};

// Complex elements split into a vector of real parts and one of imaginary parts (SV, n lanes
// each); the products in the vector D of doubles with as many lanes. Contiguous loads take n
// elements in the lane order `ord` (what the in-lane shuffles give), and every other access
// keeps that order.
template <class E, class SV, class D>
struct split_pack {
  using R = decltype(E{}.re);
  struct S {
    SV re, im;
  };
  static constexpr int n = level12::lanes<SV>;
  static_assert(n == 4);
  using M = decltype(SV{} < SV{});
  static constexpr int ord[4] = {0, sizeof(R) == 8 ? 2 : 1, sizeof(R) == 8 ? 1 : 2, 3};
  YLA_ASP_INLINE static S load(const E* p) {
    const SV lo = level12::vload<SV>(p), hi = level12::vload<SV>(p + 2);
    if constexpr (sizeof(R) == 8)
      return {__builtin_shuffle(lo, hi, M{0, 4, 2, 6}), __builtin_shuffle(lo, hi, M{1, 5, 3, 7})};
    else
      return {__builtin_shuffle(lo, hi, M{0, 2, 4, 6}), __builtin_shuffle(lo, hi, M{1, 3, 5, 7})};
  }
  YLA_ASP_INLINE static void store(E* p, S v) {
    if constexpr (sizeof(R) == 8) {
      level12::vstore(p, __builtin_shuffle(v.re, v.im, M{0, 4, 2, 6}));
      level12::vstore(p + 2, __builtin_shuffle(v.re, v.im, M{1, 5, 3, 7}));
    } else {
      level12::vstore(p, __builtin_shuffle(v.re, v.im, M{0, 4, 1, 5}));
      level12::vstore(p + 2, __builtin_shuffle(v.re, v.im, M{2, 6, 3, 7}));
    }
  }
  YLA_ASP_INLINE static S gather(const E* p, i64 s) {
    S v;
#pragma GCC unroll 16
    for (int q = 0; q < n; ++q) v.re[q] = p[ord[q] * s].re, v.im[q] = p[ord[q] * s].im;
    return v;
  }
  YLA_ASP_INLINE static void scatter(E* p, i64 s, S v) {
#pragma GCC unroll 16
    for (int q = 0; q < n; ++q) p[ord[q] * s] = E{v.re[q], v.im[q]};
  }
  YLA_ASP_INLINE static S bcast(E x) {
    S v;
#pragma GCC unroll 16
    for (int q = 0; q < n; ++q) v.re[q] = x.re, v.im[q] = x.im;
    return v;
  }
  YLA_ASP_INLINE static S zero() {
    return {SV{}, SV{}};
  }
  YLA_ASP_INLINE static S mul(S x, S y) {
    if constexpr (sizeof(R) == 8) {
      return {x.re * y.re - x.im * y.im, x.re * y.im + x.im * y.re};
    } else {
      const D xr = __builtin_convertvector(x.re, D), xi = __builtin_convertvector(x.im, D),
              yr = __builtin_convertvector(y.re, D), yi = __builtin_convertvector(y.im, D);
      return {__builtin_convertvector(xr * yr - xi * yi, SV),
              __builtin_convertvector(xr * yi + xi * yr, SV)};
    }
  }
  YLA_ASP_INLINE static S add(S x, S y) {
    return {x.re + y.re, x.im + y.im};
  }
  YLA_ASP_INLINE static S conj(S x) {
    return {x.re, -x.im};
  }
  YLA_ASP_INLINE static void load_t(const E* p, i64 ld, S* out) {
#pragma GCC unroll 16
    for (int r = 0; r < n; ++r) out[r] = gather(p + r, ld);
  }
};

// op(B)(l, j..j+n-1) and op(A)(i..i+n-1, l) of a transposed A, as packs.
template <class P, class E>
YLA_ASP_INLINE typename P::S b_row(const operands<E>& op, i32 l, i32 j) {
  if (op.fb == N) return P::gather(op.b + l + j * op.ldb, op.ldb);
  const auto v = P::load(op.b + j + l * op.ldb);
  return op.fb == C ? P::conj(v) : v;
}
template <class P, class E>
YLA_ASP_INLINE typename P::S a_col(const operands<E>& op, i32 i, i32 l) {
  const auto v = P::gather(op.a + l + i * op.lda, op.lda);
  return op.fa == C ? P::conj(v) : v;
}

// How the update form starts an element: 0 stores +0, 1 keeps C, 2 multiplies C by beta.
template <class E>
int beta_mode(E beta) {
  using A = arith<E>;
  return A::is_zero(beta) ? 0 : A::is_one(beta) ? 1 : 2;
}

// Runs body.template operator()<W>(j0) over the columns 0..n-1 in blocks of NB, then the last
// block of 1..NB-1 columns (NB at most 4).
template <int NB, class F>
YLA_ASP_INLINE void column_blocks(i32 n, F&& body) {
  i32 j = 0;
  for (; j + NB <= n; j += NB) body.template operator()<NB>(j);
  switch (n - j) {
    case 1:
      body.template operator()<1>(j);
      break;
    case 2:
      if constexpr (NB > 2) body.template operator()<2>(j);
      break;
    case 3:
      if constexpr (NB > 3) body.template operator()<3>(j);
      break;
  }
}

// Runs f.template operator()<Q, U>(i) on the blocks of U packs Q of rows from i while they fit
// below m; returns the first row left.
template <class Q, int U, class F>
YLA_ASP_INLINE i32 row_blocks(i32 i, i32 m, F&& f) {
  for (; i + Q::n * U <= m; i += Q::n * U) f.template operator()<Q, U>(i);
  return i;
}

// Rows 0..m-1 in blocks of 2 packs P, then 1 pack P, then one at a time.
template <class P, class E, class F>
YLA_ASP_INLINE void all_rows(i32 m, F&& f) {
  constexpr int U = sizeof(typename P::S) > 32 ? 1 : 2;  // two packs of 32 bytes at most
  i32 i = row_blocks<P, U>(0, m, f);
  if constexpr (U > 1) i = row_blocks<P, 1>(i, m, f);
  row_blocks<scalar_pack<E>, 1>(i, m, f);
}

// Update form on U packs of rows from i of W columns from j0, for the steps l0..l1-1 whose
// factors t (and, with Skip, whether they are taken at all) are given: the beta step as bmode
// says (1, keep C, after the first steps), then the steps.
template <class P, int U, int W, bool Skip, class E>
YLA_ASP_INLINE void update_rows(const operands<E>& op, i32 i, i32 j0, i32 l0, i32 l1,
                                const E (*t)[4], const bool (*live)[4], int bmode, E beta, E* c,
                                i64 ldc) {
  using S = typename P::S;
  const S betav = P::bcast(beta);
  S acc[W][U];
#pragma GCC unroll 16
  for (int w = 0; w < W; ++w)
#pragma GCC unroll 16
    for (int u = 0; u < U; ++u) {
      const E* p = c + i + u * P::n + (j0 + w) * ldc;
      acc[w][u] = bmode == 0 ? P::zero() : bmode == 1 ? P::load(p) : P::mul(P::load(p), betav);
    }
  const E* al = op.a + i + l0 * op.lda;
  for (i32 l = l0; l < l1; ++l, al += op.lda) {
    S a[U];
#pragma GCC unroll 16
    for (int u = 0; u < U; ++u) a[u] = P::load(al + u * P::n);
#pragma GCC unroll 16
    for (int w = 0; w < W; ++w) {
      if (Skip && !live[l - l0][w]) continue;
      const S tv = P::bcast(t[l - l0][w]);
#pragma GCC unroll 16
      for (int u = 0; u < U; ++u) acc[w][u] = P::add(acc[w][u], P::mul(tv, a[u]));
    }
  }
#pragma GCC unroll 16
  for (int w = 0; w < W; ++w)
#pragma GCC unroll 16
    for (int u = 0; u < U; ++u) P::store(c + i + u * P::n + (j0 + w) * ldc, acc[w][u]);
}

// Update form, vectorised over rows: blocks of up to 4 columns, each swept down its rows once
// for every chunk of steps, with the factors t of the chunk formed once.
template <class P, bool Skip, class E>
YLA_ASP_INLINE void update_by_rows(const operands<E>& op, i32 m, i32 n, i32 k, E alpha, E beta,
                                   E* c, i64 ldc) {
  using A = arith<E>;
  constexpr i32 kChunk = 128;
  E t[kChunk][4];
  bool live[kChunk][4];
  const int bmode0 = beta_mode(beta);
  column_blocks<4>(
      n, [&]<int W>(i32 j0) __attribute__((always_inline)) {
        i32 l0 = 0;
        do {
          const i32 l1 = k - l0 < kChunk ? k : l0 + kChunk;
          for (i32 l = l0; l < l1; ++l)
#pragma GCC unroll 16
            for (int w = 0; w < W; ++w) {
              const E b = op.op_b(l, j0 + w);
              live[l - l0][w] = !(Skip && A::is_zero(b));
              t[l - l0][w] = A::mul(alpha, b);
            }
          const int bmode = l0 == 0 ? bmode0 : 1;
          all_rows<P, E>(
              m, [&]<class Q, int U>(i32 i) __attribute__((always_inline)) {
                update_rows<Q, U, W, Skip>(op, i, j0, l0, l1, t, live, bmode, beta, c, ldc);
              });
          l0 = l1;
        } while (l0 < k);
      });
}

// Runs step(l, v) for l = 0..k-1, v being U packs of the k by (U n) block at p (leading
// dimension ld) in row l: n by n blocks transposed while n rows are left, then one row at a
// time from strided loads. Nothing outside the k rows is read.
template <class P, int U, class E, class F>
YLA_ASP_INLINE void rows_of(const E* p, i64 ld, i32 k, F&& step) {
  using S = typename P::S;
  i32 l = 0;
  for (; l + P::n <= k; l += P::n) {
    S t[U][P::n];
#pragma GCC unroll 16
    for (int u = 0; u < U; ++u) P::load_t(p + l + u * P::n * ld, ld, t[u]);
#pragma GCC unroll 16
    for (int r = 0; r < P::n; ++r) {
      S v[U];
#pragma GCC unroll 16
      for (int u = 0; u < U; ++u) v[u] = t[u][r];
      step(l + r, v);
    }
  }
  for (; l < k; ++l) {
    S v[U];
#pragma GCC unroll 16
    for (int u = 0; u < U; ++u) v[u] = P::gather(p + l + u * P::n * ld, ld);
    step(l, v);
  }
}

// Runs step(l, v) with v the U packs of op(B)(l, j0..) for l = 0..k-1.
template <class P, int U, class E, class F>
YLA_ASP_INLINE void b_rows(const operands<E>& op, i32 j0, i32 k, F&& step) {
  if (op.fb == N) return rows_of<P, U>(op.b + j0 * op.ldb, op.ldb, k, step);
  for (i32 l = 0; l < k; ++l) {
    typename P::S v[U];
#pragma GCC unroll 16
    for (int u = 0; u < U; ++u) v[u] = b_row<P>(op, l, j0 + u * P::n);
    step(l, v);
  }
}

// Update form, vectorised over columns, for M (1 to 3) rows: U packs of columns from j0.
template <class P, int U, int M, class E>
YLA_ASP_INLINE void update_cols(const operands<E>& op, i32 j0, i32 k, E alpha, int bmode,
                                typename P::S betav, E* c, i64 ldc) {
  using S = typename P::S;
  S acc[M][U];
#pragma GCC unroll 16
  for (int i = 0; i < M; ++i)
#pragma GCC unroll 16
    for (int u = 0; u < U; ++u) {
      const E* p = c + i + (j0 + u * P::n) * ldc;
      acc[i][u] = bmode == 0   ? P::zero()
                  : bmode == 1 ? P::gather(p, ldc)
                               : P::mul(P::gather(p, ldc), betav);
    }
  const S alv = P::bcast(alpha);
  b_rows<P, U>(
      op, j0, k, [&](i32 l, const S* b) __attribute__((always_inline)) {
        S t[U];
#pragma GCC unroll 16
        for (int u = 0; u < U; ++u) t[u] = P::mul(alv, b[u]);
#pragma GCC unroll 16
        for (int i = 0; i < M; ++i) {
          const S a = P::bcast(op.a[i + l * op.lda]);
#pragma GCC unroll 16
          for (int u = 0; u < U; ++u) acc[i][u] = P::add(acc[i][u], P::mul(t[u], a));
        }
      });
#pragma GCC unroll 16
  for (int i = 0; i < M; ++i)
#pragma GCC unroll 16
    for (int u = 0; u < U; ++u) P::scatter(c + i + (j0 + u * P::n) * ldc, ldc, acc[i][u]);
}

template <class P, int U, int M, class E>
YLA_ASP_INLINE i32 update_by_cols(const operands<E>& op, i32 j, i32 n, i32 k, E alpha, E beta, E* c,
                                  i64 ldc) {
  constexpr i32 step = P::n * U;
  const int bmode = beta_mode(beta);
  const auto betav = P::bcast(beta);
  for (; j + step <= n; j += step) update_cols<P, U, M>(op, j, k, alpha, bmode, betav, c, ldc);
  return j;
}

// Dot form, vectorised over rows: U packs of rows from i, W columns from j0.
template <class P, int U, int W, class E>
YLA_ASP_INLINE void dot_rows(const operands<E>& op, i32 i, i32 j0, i32 k, E alpha, E beta,
                             bool beta_zero, bool from_first, E* c, i64 ldc) {
  using S = typename P::S;
  S s[W][U];
#pragma GCC unroll 16
  for (int w = 0; w < W; ++w)
#pragma GCC unroll 16
    for (int u = 0; u < U; ++u) s[w][u] = P::zero();
  const bool conj_a = op.fa == C;
  rows_of<P, U>(
      op.a + i * op.lda, op.lda, k, [&](i32 l, const S* av) __attribute__((always_inline)) {
        S a[U];
#pragma GCC unroll 16
        for (int u = 0; u < U; ++u) a[u] = conj_a ? P::conj(av[u]) : av[u];
        const bool first = l == 0 && from_first;
#pragma GCC unroll 16
        for (int w = 0; w < W; ++w) {
          const S b = P::bcast(op.op_b(l, j0 + w));
#pragma GCC unroll 16
          for (int u = 0; u < U; ++u)
            s[w][u] = first ? P::mul(a[u], b) : P::add(s[w][u], P::mul(a[u], b));
        }
      });
  const S alv = P::bcast(alpha), bev = P::bcast(beta);
#pragma GCC unroll 16
  for (int w = 0; w < W; ++w)
#pragma GCC unroll 16
    for (int u = 0; u < U; ++u) {
      E* p = c + i + u * P::n + (j0 + w) * ldc;
      const S v = P::mul(alv, s[w][u]);
      P::store(p, beta_zero ? v : P::add(v, P::mul(bev, P::load(p))));
    }
}

// Dot form with K (1 to 3) terms, vectorised over rows: op(A) of U packs of rows from i is
// loaded once and serves every column.
template <class P, int U, int K, class E>
YLA_ASP_INLINE void dot_rows_short(const operands<E>& op, i32 i, i32 j0, i32 j1, E alpha, E beta,
                                   bool beta_zero, bool from_first, E* c, i64 ldc) {
  using S = typename P::S;
  S a[K][U];
#pragma GCC unroll 16
  for (int l = 0; l < K; ++l)
#pragma GCC unroll 16
    for (int u = 0; u < U; ++u) a[l][u] = a_col<P>(op, i + u * P::n, l);
  const S alv = P::bcast(alpha), bev = P::bcast(beta);
  for (i32 j = j0; j < j1; ++j) {
    S s[U];
#pragma GCC unroll 16
    for (int l = 0; l < K; ++l) {
      const S b = P::bcast(op.op_b(l, j));
#pragma GCC unroll 16
      for (int u = 0; u < U; ++u) {
        const S p = P::mul(a[l][u], b);
        s[u] = l == 0 && from_first ? p : P::add(l == 0 ? P::zero() : s[u], p);
      }
    }
#pragma GCC unroll 16
    for (int u = 0; u < U; ++u) {
      E* p = c + i + u * P::n + j * ldc;
      const S v = P::mul(alv, s[u]);
      P::store(p, beta_zero ? v : P::add(v, P::mul(bev, P::load(p))));
    }
  }
}

// Dot form, vectorised over rows: blocks of up to 4 columns, each swept down its rows; with 1 to
// 3 terms, chunks of 16 columns for each block of rows, whose op(A) is loaded once.
template <class P, class PT, class E>
YLA_ASP_INLINE void dot_by_rows(const operands<E>& op, i32 m, i32 n, i32 k, E alpha, E beta, E* c,
                                i64 ldc, int start) {
  const bool beta_zero = arith<E>::is_zero(beta), from_first = k >= start;
  if (k <= 3) {
    auto short_k = [&]<int K>() __attribute__((always_inline)) {
      for (i32 j0 = 0; j0 < n; j0 += 16) {
        const i32 j1 = n - j0 < 16 ? n : j0 + 16;
        all_rows<P, E>(
            m, [&]<class Q, int U>(i32 i) __attribute__((always_inline)) {
              dot_rows_short<Q, U, K>(op, i, j0, j1, alpha, beta, beta_zero, from_first, c, ldc);
            });
      }
    };
    if (k == 1) short_k.template operator()<1>();
    if (k == 2) short_k.template operator()<2>();
    if (k == 3) short_k.template operator()<3>();
    return;
  }
  column_blocks<4>(
      n, [&]<int W>(i32 j0) __attribute__((always_inline)) {
        all_rows<P, E>(
            m, [&]<class Q, int U>(i32 i) __attribute__((always_inline)) {
              dot_rows<Q, U, W>(op, i, j0, k, alpha, beta, beta_zero, from_first, c, ldc);
            });
      });
}

// Dot form, vectorised over columns, for M (1 to 3) rows: U packs of columns from j0.
template <class P, int U, int M, class E>
YLA_ASP_INLINE void dot_cols(const operands<E>& op, i32 j0, i32 k, E alpha, E beta, bool beta_zero,
                             bool from_first, E* c, i64 ldc) {
  using S = typename P::S;
  S s[M][U];
#pragma GCC unroll 16
  for (int i = 0; i < M; ++i)
#pragma GCC unroll 16
    for (int u = 0; u < U; ++u) s[i][u] = P::zero();
  b_rows<P, U>(
      op, j0, k, [&](i32 l, const S* b) __attribute__((always_inline)) {
        const bool first = l == 0 && from_first;
#pragma GCC unroll 16
        for (int i = 0; i < M; ++i) {
          const S a = P::bcast(op.op_a(i, l));
#pragma GCC unroll 16
          for (int u = 0; u < U; ++u)
            s[i][u] = first ? P::mul(a, b[u]) : P::add(s[i][u], P::mul(a, b[u]));
        }
      });
  const S alv = P::bcast(alpha), bev = P::bcast(beta);
#pragma GCC unroll 16
  for (int i = 0; i < M; ++i)
#pragma GCC unroll 16
    for (int u = 0; u < U; ++u) {
      E* p = c + i + (j0 + u * P::n) * ldc;
      const S v = P::mul(alv, s[i][u]);
      P::scatter(p, ldc, beta_zero ? v : P::add(v, P::mul(bev, P::gather(p, ldc))));
    }
}

template <class P, int U, int M, class E>
YLA_ASP_INLINE i32 dot_by_cols(const operands<E>& op, i32 j, i32 n, i32 k, E alpha, E beta, E* c,
                               i64 ldc, int start) {
  constexpr i32 step = P::n * U;
  const bool beta_zero = arith<E>::is_zero(beta), from_first = k >= start;
  for (; j + step <= n; j += step)
    dot_cols<P, U, M>(op, j, k, alpha, beta, beta_zero, from_first, c, ldc);
  return j;
}

// The inline shapes with the pack P, or PT where blocks of operands are transposed in registers
// (and the scalar pack for what is left). Few result rows (and any other shape with at most 3
// rows, in the dot form) go across columns; everything else across rows.
template <class P, class PT, class E>
YLA_ASP_INLINE void inline_shapes(const operands<E>& op, shape s, i32 m, i32 n, i32 k, E alpha,
                                  E beta, E* c, i64 ldc, int start) {
  using P1 = scalar_pack<E>;
  if (op.fa == N) {
    if (s == few_rows) {
      auto rows = [&]<int M>() __attribute__((always_inline)) {
        i32 j = update_by_cols<PT, 2, M>(op, 0, n, k, alpha, beta, c, ldc);
        j = update_by_cols<PT, 1, M>(op, j, n, k, alpha, beta, c, ldc);
        update_by_cols<P1, 1, M>(op, j, n, k, alpha, beta, c, ldc);
      };
      if (m == 1) rows.template operator()<1>();
      if (m == 2) rows.template operator()<2>();
      if (m == 3) rows.template operator()<3>();
      return;
    }
    if (s == several_small)
      update_by_rows<P, true>(op, m, n, k, alpha, beta, c, ldc);
    else
      update_by_rows<P, false>(op, m, n, k, alpha, beta, c, ldc);
    return;
  }
  if (m <= 3 && n > m) {
    auto rows = [&]<int M>() __attribute__((always_inline)) {
      i32 j = dot_by_cols<PT, 2, M>(op, 0, n, k, alpha, beta, c, ldc, start);
      j = dot_by_cols<PT, 1, M>(op, j, n, k, alpha, beta, c, ldc, start);
      dot_by_cols<P1, 1, M>(op, j, n, k, alpha, beta, c, ldc, start);
    };
    if (m == 1) rows.template operator()<1>();
    if (m == 2) rows.template operator()<2>();
    if (m == 3) rows.template operator()<3>();
    return;
  }
  dot_by_rows<P, PT>(op, m, n, k, alpha, beta, c, ldc, start);
}

// The packs of each instruction set: SSE2 (16-byte vectors) and AVX2 (32-byte vectors).
template <class E>
struct packs {
  using sse2 = real_pack<E, level12::sse_t<E>>;
  using avx2 = real_pack<E, level12::avx_t<E>>;
  using avx2t = std::conditional_t<sizeof(E) == 4, real_pack<E, level12::v4f>, avx2>;  // 4 by 4
};
template <>
struct packs<c16> {
  using sse2 = complex_pack<c16, level12::v2d, level12::v2d>;
  using avx2 = split_pack<c16, level12::v4d, level12::v4d>;
  using avx2t = complex_pack<c16, level12::v4d, level12::v4d>;
};
template <>
struct packs<c8> {
  using sse2 = complex_pack<c8, level12::v2f, level12::v2d>;
  using avx2 = complex_pack<c8, level12::v4f, level12::v4d>;
  using avx2t = complex_pack<c8, level12::v4f, level12::v4d>;
};

// The loops are vectorised by hand with the packs. GCC's own loop vectoriser, let loose on the
// update form's depth loop, loads A from columns beyond the last one the call describes (a read
// past the end of A), so it stays off in these functions and everything inlined into them.
#define YLA_ASP_NO_AUTOVEC __attribute__((optimize("no-tree-loop-vectorize")))

template <class E>
YLA_ASP_NO_AUTOVEC void inline_scalar(const operands<E>& op, shape s, i32 m, i32 n, i32 k, E alpha,
                                      E beta, E* c, i64 ldc, int start) {
  inline_shapes<scalar_pack<E>, scalar_pack<E>>(op, s, m, n, k, alpha, beta, c, ldc, start);
}
template <class E>
YLA_ASP_NO_AUTOVEC void inline_sse2(const operands<E>& op, shape s, i32 m, i32 n, i32 k, E alpha,
                                    E beta, E* c, i64 ldc, int start) {
  inline_shapes<typename packs<E>::sse2, typename packs<E>::sse2>(op, s, m, n, k, alpha, beta, c,
                                                                  ldc, start);
}
template <class E>
YLA_AVX2 YLA_ASP_NO_AUTOVEC void inline_avx2(const operands<E>& op, shape s, i32 m, i32 n, i32 k,
                                             E alpha, E beta, E* c, i64 ldc, int start) {
  inline_shapes<typename packs<E>::avx2, typename packs<E>::avx2t>(op, s, m, n, k, alpha, beta, c,
                                                                   ldc, start);
}

inline form decode(const char* letter, bool complex) {
  const char ch = *letter;
  if (ch == 'N' || ch == 'n') return N;
  if (complex && (ch == 'C' || ch == 'c')) return C;
  return T;
}

// The kernel at the call's level (the forms go up to AVX2).
template <class E>
void gemm_asp(isa::level level, const char* transa, const char* transb, const i32* m_,
              const i32* n_, const i32* k_, const E* alpha, const E* a, const i32* lda, const E* b,
              const i32* ldb, const E* beta, E* c, const i32* ldc) {
  using A = arith<E>;
  const i32 m = *m_, n = *n_, k = *k_;
  if (m == 0 || n == 0) return;
  const form fa = decode(transa, A::is_complex), fb = decode(transb, A::is_complex);
  shape s;
  i32 small;
  if (m < 4 && n > 3 && k > 3) {
    s = few_rows, small = m;
  } else if (n < 4 && m > 3 && k > 3) {
    s = few_cols, small = n;
  } else if (k < 4 && m > 3 && n > 3) {
    s = short_inner, small = k;
  } else {
    s = several_small, small = 0;
  }
  if constexpr (!A::is_complex) {
    static constexpr i32 kOne = 1;
    static constexpr char kN = 'N', kT = 'T';
    if (s == few_rows && m == 1) {  // row 1 of C = alpha x^T op(B) + beta (row 1 of C)
      const bool bn = fb == N;
      const i32 incx = fa == N ? *lda : 1;
      kernels::precision<E>::gemv(bn ? &kT : &kN, bn ? k_ : n_, bn ? n_ : k_, alpha, b, ldb, a,
                                  &incx, beta, c, ldc, 1);
      return;
    }
    if (s == few_cols && n == 1) {  // column 1 of C = alpha op(A) x + beta (column 1 of C)
      const bool an = fa == N;
      const i32 incx = fb == N ? 1 : *ldb;
      kernels::precision<E>::gemv(an ? &kN : &kT, an ? m_ : k_, an ? k_ : m_, alpha, a, lda, b,
                                  &incx, beta, c, &kOne, 1);
      return;
    }
    if (s == short_inner && k == 1) {  // beta pass, then one rank-1 update
      const i32 incx = fa == N ? 1 : *lda, incy = fb == N ? *ldb : 1;
      if constexpr (std::is_same_v<E, double>) {  // both in one sweep
        __f___qv_pp_dger_beta_(m_, n_, alpha, a, &incx, b, &incy, beta, c, ldc);
        return;
      }
      const i64 ld = *ldc;
      if (A::is_zero(*beta)) {
        for (i32 j = 0; j < n; ++j)
          for (i32 i = 0; i < m; ++i) c[i + j * ld] = A::zero();
      } else if (!A::is_one(*beta)) {
        for (i32 j = 0; j < n; ++j) kernels::precision<E>::scal(m_, beta, c + j * ld, &kOne);
      }
      kernels::precision<E>::ger(m_, n_, alpha, a, &incx, b, &incy, c, ldc);
      return;
    }
  }
  if constexpr (std::is_same_v<E, c16>) {
    // The update form with an inner dimension of 1: the beta step and the rank-1 update of the
    // COMPLEX(8) kernel (the same products: t = alpha*op(B)(1,j), then C + t*A(i,1)) in one sweep.
    if (s == short_inner && k == 1 && fa == N) {
      const i32 incx = 1, incy = fb == N ? *ldb : 1;
      (fb == C ? __f___qv_pp_zgerc_beta_ : __f___qv_pp_zgeru_beta_)(m_, n_, alpha, a, &incx, b,
                                                                    &incy, beta, c, ldc);
      return;
    }
  }
  const operands<E> op{fa, fb, a, b, *lda, *ldb};
  const int start = fa == N ? 0 : dot_start<E>(s, small, fa, fb);
  switch (level) {
    case isa::avx512:
    case isa::avx2:
      return inline_avx2(op, s, m, n, k, *alpha, *beta, c, *ldc, start);
    case isa::sse2:
      return inline_sse2(op, s, m, n, k, *alpha, *beta, c, *ldc, start);
    default:
      return inline_scalar(op, s, m, n, k, *alpha, *beta, c, *ldc, start);
  }
}

}  // namespace yla::small

// The kernel of one precision at a given level, and its Fortran-linkage form, which asks the
// level itself; the two hidden lengths are never read.
#define YLA_ASP_KERNEL(name, E)                                                                   \
  void yla::small::run(isa::level level, YLA_GEMM_OPERANDS(E)) {                                  \
    gemm_asp<E>(level, transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);             \
  }                                                                                               \
  void name(YLA_GEMM_OPERANDS(E), std::size_t, std::size_t) {                                     \
    yla::small::run(yla::isa::current(), transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, \
                    ldc);                                                                         \
  }
