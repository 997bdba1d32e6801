// A per-element model of the blocked GEMM drivers, real and complex, fringes included, that the
// kernel tests hold the drivers and the entry points to, bit for bit.
//
// The model is plain scalar code, written from the order the drivers keep for each element of C:
// the region it lies in (main part, column strip, row strip, corner), beta*C as staged, alpha
// folded into a staged operand or applied inside a fringe step, the depth left over added first
// (main part, column strip) or last (row strip, corner), the depth blocks in increasing order,
// single precision rounded once per depth block in the main part, and within each fringe step
// the arithmetic of the routine that takes it: for the real drivers the leaf of the clean-up
// kernel (dot-product leaves with their thresholds, depth leaves, the single column handed to
// the matrix-vector kernel), for the complex drivers the matrix-vector, rank-1, update and
// dot-product kernels and the drivers' own loops. Its block sizes are written out below for each
// tier of the reported cache size; it calls none of the library's code.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "common/kinds.hpp"
#include "kernels/ktest.hpp"

namespace gemm_model {

using i32 = std::int32_t;

// ---- Block sizes ------------------------------------------------------------------------------

// Whether E is REAL(8) or REAL(4) (else COMPLEX(8) or COMPLEX(4)).
template <class E>
constexpr bool is_real = std::is_same_v<E, double> || std::is_same_v<E, float>;

// Rows, depth and columns of C per block.
struct blocks {
  i32 mb, kb, nb;
};

// The external-cache size the chip parameters report, which the drivers size their blocks by.
inline i32 reported_cache() {
  return *kt::chip_word("__f___qv_zhr_chip_cache");
}

// The drivers' block sizes for an external cache of `cache` bytes, before they are clipped to
// the problem. Real: by case (op(A), op(B) as stored or transposed), tiers at 2 MiB and 1 MiB.
// Complex: by whether B is used as stored; COMPLEX(8) tiers at 2 MiB and 1 MiB, COMPLEX(4) at
// 4 MiB and 1 MiB.
template <class E>
blocks table(char fa, char fb, i32 cache = reported_cache()) {
  constexpr bool cplx = !is_real<E>;
  constexpr bool single = std::is_same_v<E, float> || std::is_same_v<E, yla::c8>;
  const int tier = cache >= (cplx && single ? 4194304 : 2097152) ? 0 : cache >= 1048576 ? 1 : 2;
  const bool bn = fb == 'n';
  if constexpr (cplx && single) {
    static constexpr blocks stored[3] = {{256, 192, 288}, {200, 144, 200}, {144, 144, 144}};
    static constexpr blocks other[3] = {{192, 120, 192}, {192, 120, 192}, {144, 128, 144}};
    return bn ? stored[tier] : other[tier];
  } else if constexpr (cplx) {
    static constexpr blocks stored[3] = {{184, 128, 184}, {144, 144, 144}, {112, 96, 96}};
    static constexpr blocks other[3] = {{144, 88, 144}, {144, 88, 144}, {104, 96, 104}};
    return bn ? stored[tier] : other[tier];
  } else if constexpr (single) {
    static constexpr blocks stored[3] = {{384, 256, 384}, {256, 256, 256}, {208, 192, 208}};
    static constexpr blocks other[3] = {{272, 192, 256}, {272, 192, 256}, {208, 192, 208}};
    return bn ? stored[tier] : other[tier];
  } else {
    static constexpr blocks nn[3] = {{256, 192, 288}, {200, 144, 200}, {144, 128, 160}};
    static constexpr blocks tn[3] = {{256, 200, 288}, {200, 144, 200}, {144, 128, 160}};
    static constexpr blocks nt[3] = {{192, 128, 192}, {192, 128, 192}, {144, 128, 144}};
    static constexpr blocks tt[3] = {{192, 128, 184}, {192, 128, 184}, {144, 128, 144}};
    const bool an = fa == 'n';
    return (bn ? an ? nn : tn : an ? nt : tt)[tier];
  }
}

// The block sizes of an m by n by k product: each one larger than its dimension (compared whole)
// becomes the dimension rounded down to the tile (4 real, 2 complex).
template <class E>
blocks clipped(char fa, char fb, i32 m, i32 n, i32 k, i32 cache = reported_cache()) {
  const i32 tile = is_real<E> ? 4 : 2;
  blocks s = table<E>(fa, fb, cache);
  if (k < s.kb) s.kb = k - k % tile;
  if (m < s.mb) s.mb = m - m % tile;
  if (n < s.nb) s.nb = n - n % tile;
  return s;
}

// ---- The product ------------------------------------------------------------------------------

// A product C := alpha.op(A).op(B) + beta.C as the model reads it: the forms of op(A) and op(B)
// ('n' as stored, 't' transposed, 'c' conjugated; a real 'c' transposes), the sizes, the scalars
// and the three column-major operands with their leading dimensions, C as it was before the call.
template <class E>
struct product {
  product(char fa_, char fb_, i32 m_, i32 n_, i32 k_, E alpha_, E beta_, const E* a_, i32 lda_,
          const E* b_, i32 ldb_, const E* c_, i32 ldc_)
      : fa(fa_),
        fb(fb_),
        m(m_),
        n(n_),
        k(k_),
        alpha(alpha_),
        beta(beta_),
        a(a_),
        lda(lda_),
        b(b_),
        ldb(ldb_),
        c(c_),
        ldc(ldc_) {}

  char fa, fb;
  i32 m, n, k;
  E alpha, beta;
  const E* a;
  i32 lda;
  const E* b;
  i32 ldb;
  const E* c;
  i32 ldc;

  // The stored elements behind op(A)(i, p) and op(B)(p, j), not conjugated, and C(i, j), all
  // zero-based.
  E sa(i32 i, i32 p) const { return fa != 'n' ? a[at(p, i, lda)] : a[at(i, p, lda)]; }
  E sb(i32 p, i32 j) const { return fb != 'n' ? b[at(j, p, ldb)] : b[at(p, j, ldb)]; }
  E sc(i32 i, i32 j) const { return c[at(i, j, ldc)]; }

 private:
  static std::ptrdiff_t at(i32 r, i32 s, i32 ld) {
    return std::ptrdiff_t(r) + std::ptrdiff_t(s) * ld;
  }
};

// ---- Real drivers -----------------------------------------------------------------------------

// A value staged times a factor: a zero factor stores +0 without reading the value.
template <class T>
[[gnu::always_inline]] inline T staged(T factor, T x) {
  return factor == T(0) ? T(0) : T(x * factor);
}

// One element of a clean-up kernel call with beta 1: c is the buffer's value, a(p) and b(p)
// (p = 0..kd-1) the element's op(A) and op(B) operands, `threshold` that of its dot-product leaf
// (depths above 3). Every operation is rounded in T.
template <class T, class A, class B>
T clean_element(T c, i32 kd, T alpha, int threshold, A a, B b) {
  const bool one = alpha == T(1), minus = !one && alpha == T(-1);
  const T bc = T(T(1) * c);
  auto P = [&](i32 p) { return T(a(p) * b(p)); };
  if (kd <= 3) {  // depth leaves
    if (!one && !minus) {
      if (kd == 1) return T(bc + T(T(alpha * a(0)) * b(0)));
      T s = P(0);
      for (i32 p = 1; p < kd; ++p) s = T(s + P(p));
      return T(bc + T(alpha * s));
    }
    T v = bc;
    for (i32 p = 0; p < kd; ++p) v = minus ? T(v - P(p)) : T(v + P(p));
    return v;
  }
  T s;  // dot-product leaves
  if (minus || kd < threshold) {
    s = T(0);
    for (i32 p = 0; p < kd; ++p) s = minus ? T(s - P(p)) : T(s + P(p));
  } else {
    s = P(0);
    for (i32 p = 1; p < kd; ++p) s = T(s + P(p));
  }
  return one || minus ? T(bc + s) : T(bc + T(alpha * s));
}

// The matrix-vector kernel's result for element il (zero-based) of y, beta 1, on an A of
// `rows` rows (plain form: rows il..., kd columns; transposed form: kd rows, `rows` columns).
// REAL(8): the plain form adds columns in groups of eight through a fixed tree, then one at a
// time; the transposed form adds a dot product from +0 scaled once.
template <class A, class X>
double dgemv_element(double y, bool transposed, i32 kd, double alpha, A a, X x) {
  if (transposed) {
    double s = 0.0;
    for (i32 p = 0; p < kd; ++p) s = s + a(p) * x(p);
    return y + s * alpha;
  }
  i32 p = 0;
  for (; kd - p >= 8; p += 8) {
    double t[8];
    for (int q = 0; q < 8; ++q) t[q] = a(p + q) * (x(p + q) * alpha);
    y = ((y + (t[0] + t[1])) + (t[6] + t[7])) + ((t[2] + t[3]) + (t[4] + t[5]));
  }
  for (; p < kd; ++p) y = y + a(p) * (x(p) * alpha);
  return y;
}

// REAL(4) (A on a 64-byte boundary, even leading dimension: one call of the aligned kernel).
// Plain form: columns in blocks of 64; rows in groups of 16 take a double-precision sum of exact
// products per block, scaled, rounded once and added; the rows left over work in single
// precision with trees of eight columns. Transposed form: outputs in groups of eight take exact
// products summed in pairs in double precision; the outputs left over work in single precision.
template <class A, class X>
float sgemv_element(float y, bool transposed, i32 rows, i32 il, i32 kd, float alpha, A a, X x) {
  if (transposed) {
    if (il < rows - rows % 8) {
      double s = 0.0;
      i32 p = 0;
      for (; p + 1 < kd; p += 2)
        s = s + (double(a(p)) * double(x(p)) + double(a(p + 1)) * double(x(p + 1)));
      if (p < kd) s = s + double(a(p)) * double(x(p));
      return y + float(s * double(alpha));
    }
    float s = 0.0f;
    for (i32 p = 0; p < kd; ++p) s = s + x(p) * a(p);
    return y + s * alpha;
  }
  const bool grouped = il < rows - rows % 16;
  for (i32 j0 = 0; j0 < kd; j0 += 64) {
    const i32 j1 = std::min(kd, j0 + 64);
    if (grouped) {
      double s = 0.0;
      for (i32 p = j0; p < j1; ++p) s = s + double(a(p)) * double(x(p));
      y = y + float(s * double(alpha));
      continue;
    }
    i32 p = j0;
    for (; j1 - p >= 8; p += 8) {
      float t[8];
      for (int q = 0; q < 8; ++q) t[q] = a(p + q) * (x(p + q) * alpha);
      y = ((y + (t[0] + t[1])) + (t[2] + t[3])) + ((t[4] + t[5]) + (t[6] + t[7]));
    }
    for (; p < j1; ++p) y = y + a(p) * (x(p) * alpha);
  }
  return y;
}

// The driver's result, element by element.
template <class T>
std::vector<T> real_model(const product<T>& pr, blocks bs) {
  constexpr bool single = sizeof(T) == 4;
  const bool ta = pr.fa != 'n', tb = pr.fb != 'n';
  const i32 m = pr.m, n = pr.n, k = pr.k;
  const i32 m_main = m & ~3, n_main = n & ~3, k_main = k & ~3;
  const i32 mr = m - m_main, nr = n - n_main, kr = k - k_main;
  const T alpha = pr.alpha, one = T(1);
  std::vector<T> out(std::size_t(m) * n);
  // The rows of op(A), gathered once; column j of op(B), as stored and staged times alpha,
  // gathered for each column in turn.
  std::vector<T> a_all(std::size_t(m) * k), b_col(k), b_col_staged(k);
  for (i32 i = 0; i < m; ++i)
    for (i32 p = 0; p < k; ++p) a_all[std::size_t(i) * k + p] = pr.sa(i, p);

  for (i32 j = 0; j < n; ++j) {
    for (i32 p = 0; p < k; ++p) {
      b_col[p] = pr.sb(p, j);
      b_col_staged[p] = staged(alpha, b_col[p]);
    }
    for (i32 i = 0; i < m; ++i) {
      const T* const a_row = &a_all[std::size_t(i) * k];
      // op(B) as read in place, or staged times alpha; op(A) is staged times 1 where it is staged.
      auto raw_b = [&](i32 p0) { return [&, p0](i32 p) { return b_col[p0 + p]; }; };
      auto scaled_b = [&](i32 p0) { return [&, p0](i32 p) { return b_col_staged[p0 + p]; }; };
      auto a_at = [&](i32 p0) { return [=](i32 p) { return staged(one, a_row[p0 + p]); }; };
      // A clean-up call over depth p0..p0+kd-1: alpha applied in the call (B in place) or
      // already in the staged B.
      auto clean = [&](T v, i32 p0, i32 kd, bool b_staged, int threshold) {
        return b_staged ? clean_element(v, kd, one, threshold, a_at(p0), scaled_b(p0))
                        : clean_element(v, kd, alpha, threshold, a_at(p0), raw_b(p0));
      };
      const bool in_rows = i < m_main, in_cols = j < n_main;
      T v = staged(pr.beta, pr.sc(i, j));

      if (in_rows && in_cols) {  // main part: depth fringe first, then the depth blocks
        if (kr != 0) v = clean(v, k_main, kr, tb, 0);
        for (i32 kk = 0; kk < k_main; kk += bs.kb) {
          const i32 kb = std::min(bs.kb, k_main - kk);
          double s = v;
          for (i32 p = kk; p < kk + kb; ++p) s = s + double(a_row[p]) * double(b_col_staged[p]);
          v = T(s);
        }
      } else if (in_rows) {  // column strip: depth fringe first
        if (kr != 0) v = clean(v, k_main, kr, false, 0);
        const i32 ii = i / bs.mb * bs.mb, ib = std::min(bs.mb, m_main - ii);
        for (i32 kk = 0; kk < k_main; kk += bs.kb) {
          const i32 kb = std::min(bs.kb, k_main - kk);
          if (nr == 1) {  // the matrix-vector kernel, beta 1
            const T al = tb ? alpha : one;
            auto x = [&](i32 p) { return tb ? b_col[kk + p] : b_col_staged[kk + p]; };
            if constexpr (single)
              v = sgemv_element(v, ta, ib, i - ii, kb, al, a_at(kk), x);
            else
              v = dgemv_element(v, ta, kb, al, a_at(kk), x);
          } else {
            v = clean(v, kk, kb, !tb, nr == 2 ? 9 : 7);
          }
        }
      } else if (in_cols) {  // row strip: depth blocks, then the depth fringe
        for (i32 kk = 0; kk < k_main; kk += bs.kb)
          v = clean(v, kk, std::min(bs.kb, k_main - kk), true, mr == 3 ? 7 : 9);
        if (kr != 0) v = clean(v, k_main, kr, tb, 0);
      } else {  // corner: depth blocks, then the depth fringe
        for (i32 kk = 0; kk < k_main; kk += bs.kb)
          v = clean(v, kk, std::min(bs.kb, k_main - kk), !tb, mr == 3 ? 7 : 9);
        if (kr != 0) v = clean(v, k_main, kr, false, 0);
      }
      out[std::size_t(i) + std::size_t(j) * m] = v;
    }
  }
  return out;
}

// ---- Complex drivers --------------------------------------------------------------------------
//
// Tiles of 2 by 2 and pairs of depth steps: at most one row, one column and one depth step are
// left over, and the drivers treat them with the matrix-vector, rank-1, update and dot-product
// kernels and with short loops of their own, in a fixed order for each of the nine cases.

template <class R>
using cx = yla::complex_of<R>;
using cd = cx<double>;

template <class R>
[[gnu::always_inline]] inline cx<R> conj(cx<R> x) {
  return {x.re, -x.im};
}
template <class R>
[[gnu::always_inline]] inline cx<R> add(cx<R> x, cx<R> y) {
  return {R(x.re + y.re), R(x.im + y.im)};
}
template <class R>
[[gnu::always_inline]] inline bool equals(cx<R> x, R re, R im) {
  return x.re == re && x.im == im;
}
// A complex product from its four real products: rounded products and sums for COMPLEX(8);
// exact products and sums rounded to double for COMPLEX(4) (mulD), then each part rounded once
// to single (mul).
template <class R>
[[gnu::always_inline]] inline cd mulD(cx<R> x, cx<R> y) {
  return {double(x.re) * double(y.re) - double(x.im) * double(y.im),
          double(x.re) * double(y.im) + double(x.im) * double(y.re)};
}
template <class R>
[[gnu::always_inline]] inline cx<R> round_to(cd x) {
  return {R(x.re), R(x.im)};
}
template <class R>
[[gnu::always_inline]] inline cx<R> mul(cx<R> x, cx<R> y) {
  return round_to<R>(mulD(x, y));
}
// A staged complex value: factor times x or conj(x); a zero factor stores zeros, the factor
// (1, 0) copies (conjugating by a subtraction from +0).
template <class R>
[[gnu::always_inline]] inline cx<R> staged(cx<R> f, cx<R> x, bool conjugate = false) {
  if (equals(f, R(0), R(0))) return {R(0), R(0)};
  if (equals(f, R(1), R(0))) return conjugate ? cx<R>{x.re, R(R(0) - x.im)} : x;
  return mul(f, conjugate ? conj(x) : x);
}
// y + a*x as the update kernels form it: nothing for a zero a, a plain sum for (1, 0).
template <class R>
cx<R> axpy(cx<R> y, cx<R> a, cx<R> x) {
  if (equals(a, R(0), R(0))) return y;
  if (equals(a, R(1), R(0))) return add(y, x);
  return add(y, mul(x, a));
}

// The dot-product kernels on kd terms term(q): COMPLEX(8) with both increments 1 sums in four
// pairs after a leading run of kd mod 4 terms, with other increments in one pair in order;
// COMPLEX(4) always sums blocks of four into four pairs, adds the rest in order and rounds once.
template <class R, class Term>
cx<R> dot(i32 kd, bool unit, Term term) {
  if constexpr (sizeof(R) == 8) {
    cd acc[4] = {};
    if (!unit) {
      for (i32 q = 0; q < kd; ++q) acc[0] = add(acc[0], term(q));
      return acc[0];
    }
    const i32 lead = kd % 4;
    for (i32 q = 0; q < lead; ++q) acc[0] = add(acc[0], term(q));
    for (i32 q = lead; q < kd; ++q) acc[(q - lead) % 4] = add(acc[(q - lead) % 4], term(q));
    return add(add(add(acc[0], acc[1]), acc[2]), acc[3]);
  } else {
    cd part[4] = {}, sum = {};
    const i32 blocks = kd / 4;
    for (i32 q = 0; q < 4 * blocks; ++q) part[q % 4] = add(part[q % 4], term(q));
    if (blocks > 0) sum = add(add(part[0], part[1]), add(part[2], part[3]));
    for (i32 q = 4 * blocks; q < kd; ++q) sum = add(sum, term(q));
    return round_to<R>(sum);
  }
}

// The matrix-vector kernel's result for one element y, beta (1, 0), over kd terms. Plain form:
// y + sum of a(q)*(alpha*x(q)), columns in blocks (4; 6 for COMPLEX(4) with A on 8 bytes) summed
// in double and rounded once per block, the rest added one by one. Transposed and conjugated
// forms: a dot product from +0 in double, times alpha, rounded and added once.
template <class R, class A, class X>
cx<R> gemv_element(cx<R> y, char form, i32 kd, cx<R> alpha, A a, X x) {
  if (form != 'n') {
    cd s = {0.0, 0.0};
    for (i32 q = 0; q < kd; ++q) s = add(s, mulD(form == 'c' ? conj(a(q)) : a(q), x(q)));
    return add(y, round_to<R>(mulD(cx<double>{double(alpha.re), double(alpha.im)}, s)));
  }
  const i32 width = sizeof(R) == 8 ? 4 : 6;
  i32 q = 0;
  for (; kd - q >= width; q += width) {
    cd t = {double(y.re), double(y.im)};
    for (i32 c = 0; c < width; ++c) t = add(t, mulD(a(q + c), mul(alpha, x(q + c))));
    y = round_to<R>(t);
  }
  for (; q < kd; ++q) y = add(y, mul(a(q), mul(alpha, x(q))));
  return y;
}

// The driver's result, element by element.
template <class R>
std::vector<cx<R>> complex_model(const product<cx<R>>& pr, blocks bs) {
  using C = cx<R>;
  const i32 m = pr.m, n = pr.n, k = pr.k;
  const i32 m_main = m & ~1, n_main = n & ~1, k_main = k & ~1;
  const bool kr = k != k_main;
  const char fa = pr.fa, fb = pr.fb;
  const bool ca = fa == 'c', cb = fb == 'c';
  const C alpha = pr.alpha, one = {R(1), R(0)}, zero = {R(0), R(0)};
  const i32 kl = k - 1;  // the depth step left over
  std::vector<C> out(std::size_t(m) * n);
  // Rows of op(A) and columns of op(B) as stored and as the panels hold them: A copied times one
  // and B times alpha, or, when B is conjugated, A times alpha (conjugated for cc) and B copied.
  // The rows of op(A) gathered once and column j of op(B) for each column in turn, as stored
  // and as the panels hold them.
  std::vector<C> a_all(std::size_t(m) * k), a_all_panel(a_all.size()), b_col(k), b_col_panel(k);
  for (i32 i = 0; i < m; ++i)
    for (i32 p = 0; p < k; ++p) {
      const std::size_t e = std::size_t(i) * k + p;
      a_all[e] = pr.sa(i, p);
      a_all_panel[e] = cb ? staged(alpha, a_all[e], ca) : a_all[e];
    }

  for (i32 j = 0; j < n; ++j) {
    for (i32 p = 0; p < k; ++p) {
      b_col[p] = pr.sb(p, j);
      b_col_panel[p] = cb ? b_col[p] : staged(alpha, b_col[p]);
    }
    for (i32 i = 0; i < m; ++i) {
      const bool in_rows = i < m_main, in_cols = j < n_main;
      const C* const a_row = &a_all[std::size_t(i) * k];
      const C* const a_row_panel = &a_all_panel[std::size_t(i) * k];
      const C ak = a_row[kl], bk = b_col[kl];  // the depth step left over
      auto a_panel = [&](i32 p) { return a_row_panel[p]; };
      auto b_panel = [&](i32 p) { return b_col_panel[p]; };
      C v;

      if (in_rows && in_cols) {  // main part: beta*C staged, the depth step k, the blocks
        v = staged(pr.beta, pr.sc(i, j));
        if (kr) {
          if (fb == 'n')
            v = add(v, mul(ca ? conj(ak) : ak, mul(alpha, bk)));
          else if (fb == 't')
            v = ca ? add(v, mul(staged(alpha, bk), conj(ak)))
                   : add(v, mul(ak, mul(one, staged(alpha, bk))));
          else if (fa == 'n')
            v = add(v, mul(staged(alpha, ak), mul(one, conj(bk))));
          else
            v = ca ? add(v, mul(mul(alpha, conj(bk)), conj(ak)))
                   : add(v, mul(ak, mul(alpha, conj(bk))));
        }
        for (i32 kk = 0; kk < k_main; kk += bs.kb) {
          const i32 kb = std::min(bs.kb, k_main - kk);
          cd s = {double(v.re), double(v.im)};
          // The kernel's terms on the panels: B conjugated (the panel of A holds A conjugated
          // for cc), or else A.
          if (cb)
            for (i32 p = kk; p < kk + kb; ++p)
              s = add(s, mulD(a_row_panel[p], conj(b_col_panel[p])));
          else if (ca)
            for (i32 p = kk; p < kk + kb; ++p)
              s = add(s, mulD(conj(a_row_panel[p]), b_col_panel[p]));
          else
            for (i32 p = kk; p < kk + kb; ++p) s = add(s, mulD(a_row_panel[p], b_col_panel[p]));
          v = round_to<R>(s);
        }
      } else if (in_rows) {  // column strip: beta*C staged, the depth step k, the blocks
        v = staged(pr.beta, pr.sc(i, j));
        if (kr) {
          if (!cb)
            v = ca ? add(v, mul(mul(alpha, bk), conj(ak))) : axpy(v, mul(alpha, bk), ak);
          else if (fa == 'n')
            v = axpy(v, conj(bk), staged(alpha, ak));
          else
            v = ca ? add(v, mul(mul(alpha, conj(bk)), conj(ak)))
                   : axpy(v, mul(alpha, conj(bk)), ak);
        }
        for (i32 kk = 0; kk < k_main; kk += bs.kb) {
          const i32 kb = std::min(bs.kb, k_main - kk);
          auto a = [&](i32 q) { return a_panel(kk + q); };
          if (!cb) {  // the matrix-vector kernel on a_panel, with alpha where B is read in place
            if (fb == 'n')
              v = gemv_element<R>(v, fa, kb, one, a, [&](i32 q) { return b_panel(kk + q); });
            else
              v = gemv_element<R>(v, fa, kb, alpha, a, [&](i32 q) { return b_col[kk + q]; });
          } else {
            C s = zero;
            for (i32 q = 0; q < kb; ++q) s = add(s, mul(a(q), conj(b_col[kk + q])));
            v = add(v, s);
          }
        }
      } else {  // row strip and corner: beta*C formed by the driver, the blocks, the depth step k
        v = equals(pr.beta, R(0), R(0)) ? zero : mul(pr.beta, pr.sc(i, j));
        // Row m of op(A) as the strips read it: in place or from a_row_strip (times alpha,
        // conjugated, for tc and cc).
        auto arow = [&](i32 p) { return cb && fa != 'n' ? a_row_panel[p] : a_row[p]; };
        for (i32 kk = 0; kk < k_main; kk += bs.kb) {
          const i32 kb = std::min(bs.kb, k_main - kk);
          auto x = [&](i32 q) { return arow(kk + q); };
          if (in_cols) {  // row strip
            auto bp = [&](i32 q) { return b_panel(kk + q); };
            if (!cb && !ca) {  // the matrix-vector kernel on b_panel, transposed for B as stored
              v = gemv_element<R>(v, fb == 'n' ? 't' : 'n', kb, one, bp, x);
            } else {
              C s = zero;
              for (i32 q = 0; q < kb; ++q)
                s = add(s, cb ? mul(conj(bp(q)), x(q)) : mul(conj(x(q)), bp(q)));
              v = add(v, fa == 'n' ? mul(alpha, s) : s);
            }
          } else {  // corner: a dot product, with alpha where neither operand carries it
            auto bcol = [&](i32 q) { return fb == 'n' ? b_panel(kk + q) : b_col[kk + q]; };
            const bool unit = fa != 'n' && fb == 'n';
            C d;
            if (!cb)
              d = dot<R>(kb, unit, [&](i32 q) { return mulD(ca ? conj(x(q)) : x(q), bcol(q)); });
            else
              d = dot<R>(kb, false, [&](i32 q) { return mulD(conj(bcol(q)), x(q)); });
            v = add(v, fb == 't' || (fa == 'n' && cb) ? mul(alpha, d) : d);
          }
        }
        if (kr) {
          const C oa = ca ? conj(ak) : ak;
          if (!in_cols)  // corner term
            v = add(v, cb ? mul(mul(alpha, oa), conj(bk)) : mul(oa, mul(alpha, bk)));
          else if (fb == 'n')  // row-strip term
            v = axpy(v, mul(alpha, oa), bk);
          else if (fb == 't')
            v = axpy(v, oa, staged(alpha, bk));
          else
            v = add(v, mul(mul(alpha, oa), conj(bk)));
        }
      }
      out[std::size_t(i) + std::size_t(j) * m] = v;
    }
  }
  return out;
}

// ---- The whole result -------------------------------------------------------------------------

// The driver's C(1:m, 1:n), element by element (leading dimension m), with the block sizes for
// the reported cache size.
template <class E>
std::vector<E> result(const product<E>& pr) {
  const blocks bs = clipped<E>(pr.fa, pr.fb, pr.m, pr.n, pr.k);
  if constexpr (is_real<E>)
    return real_model(pr, bs);
  else
    return complex_model(pr, bs);
}

// The caller's array C after the call, its ldc*(n-1) + m elements: C(1:m, 1:n) the driver's,
// the rows below m in each column as they were.
template <class E>
std::vector<E> whole_c(const product<E>& pr) {
  std::vector<E> out(pr.c, pr.c + (std::size_t(pr.ldc) * (pr.n - 1) + pr.m));
  const std::vector<E> r = result(pr);
  for (i32 j = 0; j < pr.n; ++j)
    std::copy_n(r.begin() + std::ptrdiff_t(j) * pr.m, pr.m,
                out.begin() + std::ptrdiff_t(j) * pr.ldc);
  return out;
}

}  // namespace gemm_model
