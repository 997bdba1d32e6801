// The template behind the four small-dimension GEMM kernels (declared in kernels/asp.hpp).
#pragma once

#include "kernels/asp.hpp"
#include "kernels/level12.hpp"

namespace yla::asp {

using i32 = std::int32_t;
using i64 = std::int64_t;

// Element arithmetic of each precision. Real: every product and sum rounded to the element
// type. COMPLEX(4): each part of a product from exact double products, combined in double and
// rounded once to single; sums in single. COMPLEX(8): every operation rounded to double.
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
    if constexpr (sizeof(R) == 4) {
      const double a = x.re, b = x.im, c = y.re, d = y.im;
      return {static_cast<float>(a * c - b * d), static_cast<float>(a * d + b * c)};
    } else {
      const double ac = x.re * y.re, bd = x.im * y.im, ad = x.re * y.im, bc = x.im * y.re;
      return {ac - bd, ad + bc};
    }
  }
  static T add(T x, T y) { return {x.re + y.re, x.im + y.im}; }
  static T conj(T x) { return {x.re, -x.im}; }
  static T zero() { return {R(0), R(0)}; }
  static bool is_zero(T x) { return x.re == R(0) && x.im == R(0); }
  static bool is_one(T x) { return x.re == R(1) && x.im == R(0); }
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

// Update form, column by column: the beta step, then the k terms (left out where op(B) is
// zero when `skip_zero`).
template <class E>
void update_form(const operands<E>& op, i32 m, i32 n, i32 k, E alpha, E beta, E* c, i64 ldc,
                 bool skip_zero) {
  using A = arith<E>;
  const bool beta_zero = A::is_zero(beta), beta_one = A::is_one(beta);
  for (i32 j = 0; j < n; ++j) {
    E* cj = c + j * ldc;
    if (beta_zero) {
      for (i32 i = 0; i < m; ++i) cj[i] = A::zero();
    } else if (!beta_one) {
      for (i32 i = 0; i < m; ++i) cj[i] = A::mul(cj[i], beta);
    }
    for (i32 l = 0; l < k; ++l) {
      const E blj = op.op_b(l, j);
      if (skip_zero && A::is_zero(blj)) continue;
      const E t = A::mul(alpha, blj);
      const E* al = op.a + l * op.lda;
      for (i32 i = 0; i < m; ++i) cj[i] = A::add(cj[i], A::mul(t, al[i]));
    }
  }
}

// Dot form. Four columns at a time keep independent sums in flight; each sum is still one
// sequence in increasing l.
template <class E>
void dot_form(const operands<E>& op, i32 m, i32 n, i32 k, E alpha, E beta, E* c, i64 ldc,
              int start) {
  using A = arith<E>;
  const bool beta_zero = A::is_zero(beta);
  const bool from_first = k >= start;
  constexpr i32 W = 4;
  for (i32 j0 = 0; j0 < n; j0 += W) {
    const i32 w = n - j0 < W ? n - j0 : W;
    for (i32 i = 0; i < m; ++i) {
      E s[W];
      i32 l0 = 0;
      if (from_first) {
        const E ai = op.op_a(i, 0);
        for (i32 q = 0; q < w; ++q) s[q] = A::mul(ai, op.op_b(0, j0 + q));
        l0 = 1;
      } else {
        for (i32 q = 0; q < w; ++q) s[q] = A::zero();
      }
      for (i32 l = l0; l < k; ++l) {
        const E ai = op.op_a(i, l);
        for (i32 q = 0; q < w; ++q) s[q] = A::add(s[q], A::mul(ai, op.op_b(l, j0 + q)));
      }
      for (i32 q = 0; q < w; ++q) {
        E& cij = c[i + (j0 + q) * ldc];
        const E v = A::mul(alpha, s[q]);
        cij = beta_zero ? v : A::add(v, A::mul(beta, cij));
      }
    }
  }
}

// The level-2 kernels that the real members hand single rows, columns and rank-1
// updates to.
template <class E>
struct level2;
template <>
struct level2<float> {
  static constexpr auto gemv = __f___qv_pp_sgemv_;
  static constexpr auto scal = __f___qv_sscal_;
  static constexpr auto ger = __f___qv_pp_sger_;
};
template <>
struct level2<double> {
  static constexpr auto gemv = __f___qv_pp_dgemv_;
  static constexpr auto scal = __f___qv_dscal_;
  static constexpr auto ger = __f___qv_pp_dger_;
};

inline form decode(const char* letter, bool complex) {
  const char ch = *letter;
  if (ch == 'N' || ch == 'n') return N;
  if (complex && (ch == 'C' || ch == 'c')) return C;
  return T;
}

template <class E>
void gemm_asp(const char* transa, const char* transb, const i32* m_, const i32* n_, const i32* k_,
              const E* alpha, const E* a, const i32* lda, const E* b, const i32* ldb, const E* beta,
              E* c, const i32* ldc) {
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
      level2<E>::gemv(bn ? &kT : &kN, bn ? k_ : n_, bn ? n_ : k_, alpha, b, ldb, a, &incx, beta, c,
                      ldc, 1);
      return;
    }
    if (s == few_cols && n == 1) {  // column 1 of C = alpha op(A) x + beta (column 1 of C)
      const bool an = fa == N;
      const i32 incx = fb == N ? 1 : *ldb;
      level2<E>::gemv(an ? &kN : &kT, an ? m_ : k_, an ? k_ : m_, alpha, a, lda, b, &incx, beta, c,
                      &kOne, 1);
      return;
    }
    if (s == short_inner && k == 1) {  // beta pass, then one rank-1 update
      const i64 ld = *ldc;
      if (A::is_zero(*beta)) {
        for (i32 j = 0; j < n; ++j)
          for (i32 i = 0; i < m; ++i) c[i + j * ld] = A::zero();
      } else if (!A::is_one(*beta)) {
        for (i32 j = 0; j < n; ++j) level2<E>::scal(m_, beta, c + j * ld, &kOne);
      }
      const i32 incx = fa == N ? 1 : *lda, incy = fb == N ? *ldb : 1;
      level2<E>::ger(m_, n_, alpha, a, &incx, b, &incy, c, ldc);
      return;
    }
  }
  const operands<E> op{fa, fb, a, b, *lda, *ldb};
  if (fa == N)
    update_form(op, m, n, k, *alpha, *beta, c, *ldc, s == several_small);
  else
    dot_form(op, m, n, k, *alpha, *beta, c, *ldc, dot_start<E>(s, small, fa, fb));
}

}  // namespace yla::asp

// The Fortran-linkage kernel of one precision; the two hidden lengths are never read.
#define YLA_ASP_KERNEL(name, E)                                                                   \
  void name(const char* transa, const char* transb, const std::int32_t* m, const std::int32_t* n, \
            const std::int32_t* k, const E* alpha, const E* a, const std::int32_t* lda,           \
            const E* b, const std::int32_t* ldb, const E* beta, E* c, const std::int32_t* ldc,    \
            std::size_t, std::size_t) {                                                           \
    yla::asp::gemm_asp<E>(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);          \
  }
