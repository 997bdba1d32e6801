// The template behind the eight GEMM clean-up kernels (REAL(8) and REAL(4), four transpositions).
//
// C := ALPHA*op(A)*op(B) + BETA*C, one template for both precisions and the four transposition
// cases, stamped by pp_dgemm_clean.cpp and pp_sgemm_clean.cpp.
//
// The kernel is a fixed case tree over M, N and K (signed comparisons, first match wins):
//
//   K > 3:  M > 3:  N == 1   single column: handed to the matrix-vector kernel
//                   N == 2   two-column leaf     dot products, row by row
//                   N >= 3   three-column leaf   (columns taken three at a time; see below)
//           M == 1  one-row leaf                 dot products, column by column
//           M == 2  two-row leaf
//           M == 3  three-row leaf
//   K == 1  depth-1 leaf                         rank-1 update, element by element
//   K == 2  depth-2 leaf
//   K == 3  depth-3 leaf
//
// Every element of C gets one fixed expression; ALPHA and BETA choose among six variants (BETA
// zero or not, ALPHA 1, -1 or other, compared exactly, so -0.0 is zero and a NaN matches
// nothing) once per call, and each variant is its own instantiation of the leaf loops.
//
// Dot-product leaves (K > 3), with Pp = op(A)(i,p)*op(B)(p,j), every operation rounded alone:
//   S  = ((0 + P1) + P2) + ... + PK   when K < T,  (P1 + P2) + ... + PK  when K >= T
//   S- = ((0 - P1) - P2) - ... - PK
//   T is 9 where a pass forms one or two sums, 7 where it forms three (the start only changes
//   the sign of a zero sum of -0.0 products)
//   BETA zero:      S,            S-,            ALPHA*S
//   BETA not zero:  BETA*C + S,   BETA*C + S-,   BETA*C + ALPHA*S
//
// Depth leaves (K <= 3), with the products folded from the left:
//   BETA zero:      P1 + P2 + P3,          -P1 - P2 - P3,          ALPHA*(P1 + P2 + P3)
//   BETA not zero:  BETA*C + P1 + P2 + P3, BETA*C - P1 - P2 - P3,  BETA*C + ALPHA*(P1 + P2 + P3)
//   except that with K == 1 the general variants form (ALPHA*op(A)(i,1))*op(B)(1,j).
//
// No leaf reaches outside the matrices: a dimension below 1 returns at once, and with K and M
// above 3 every column up to N is computed (three at a time, the last one or two columns by the
// single-column and two-column leaves), never only the first three.
//
// Speed comes from working on several independent elements at once: the SIMD paths (SSE2, AVX2,
// chosen as for the level-1/2 kernels, and AVX-512 for a REAL(8) row strip) give each lane of a
// vector its own element of C, so every lane performs exactly the scalar operations above, in the
// same order.
#pragma once

#include <utility>

#include "kernels/cleanup/cleanup.hpp"
#include "kernels/level12/simd_toolkit.hpp"
#include "kernels/level12/level12.hpp"

namespace {

using idx = std::ptrdiff_t;
using namespace yla::level12;

#define YLA_INLINE [[gnu::always_inline]] inline

enum class alpha_is { one, minus_one, other };

// The operands of one call, with the transposition folded into the steps:
// op(A)(i,p) = a[i*a_row + p*a_dep], op(B)(p,j) = b[p*b_dep + j*b_col], C(i,j) = c[i + j*ldc],
// all indices from 0.
template <class T>
struct operands {
  const T* a;
  idx a_row, a_dep;
  const T* b;
  idx b_dep, b_col;
  T* c;
  idx ldc;
  T alpha;
  T beta;

  const T* at_a(idx i, idx p) const { return a + i * a_row + p * a_dep; }
  const T* at_b(idx p, idx j) const { return b + p * b_dep + j * b_col; }
  T* at_c(idx i, idx j) const { return c + i + j * ldc; }
  // The same operands with columns j.. of op(B) and C as their first columns.
  operands from_column(idx j) const {
    operands o = *this;
    o.b = at_b(0, j);
    o.c = at_c(0, j);
    return o;
  }
};

// Lanes of a vector V (or a single value): lanes<V> elements `step` apart.
template <class V, class T>
YLA_INLINE V load_lanes(const T* p, idx step) {
  if constexpr (lanes<V> == 1) {
    return *p;
  } else {
    if (step == 1) return vload<V>(p);
    V v;
    for (int l = 0; l < lanes<V>; ++l) v[l] = p[l * step];
    return v;
  }
}
template <class V, class T>
YLA_INLINE void store_lanes(T* p, idx step, const V& v) {
  if constexpr (lanes<V> == 1) {
    *p = v;
  } else {
    if (step == 1) {
      __builtin_memcpy(p, &v, sizeof(V));
      return;
    }
    for (int l = 0; l < lanes<V>; ++l) p[l * step] = v[l];
  }
}

// One variant: how a sum starts and grows, and the element stored from it. X is a single value
// or a vector of independent elements.
template <class T, bool BetaZero, alpha_is Alpha>
struct variant {
  static constexpr bool minus = Alpha == alpha_is::minus_one;
  static constexpr bool general = Alpha == alpha_is::other;
  static constexpr bool beta_zero = BetaZero;

  // Dot-product leaves: the sum after its first product, then after each further one.
  template <int Threshold, class X>
  YLA_INLINE static X start(const X& p1, idx k) {
    if constexpr (minus) return X{} - p1;
    return k < Threshold ? X{} + p1 : p1;
  }
  template <class X>
  YLA_INLINE static X grow(const X& s, const X& p) {
    if constexpr (minus) return s - p;
    return s + p;
  }
  // Dot-product leaves: the element stored from the finished sum (old is read only when BETA
  // is not zero).
  template <class X>
  YLA_INLINE static X finish(const operands<T>& o, const X& s, const X& old) {
    X v = s;
    if constexpr (general) v = o.alpha * s;
    if constexpr (!BetaZero) v = o.beta * old + v;
    return v;
  }
  // Depth leaves: the element from x[p] = op(A)(i,p) and y[p] = op(B)(p,j), p < Depth.
  template <int Depth, class X>
  YLA_INLINE static X depth(const operands<T>& o, const X* x, const T* y, const X& old) {
    X v;
    if constexpr (Depth == 1 && general) {
      v = (o.alpha * x[0]) * y[0];
      if constexpr (!BetaZero) v = o.beta * old + v;
    } else if constexpr (general) {
      v = x[0] * y[0];
      for (int p = 1; p < Depth; ++p) v = v + x[p] * y[p];
      v = o.alpha * v;
      if constexpr (!BetaZero) v = o.beta * old + v;
    } else {
      int p = 0;
      if constexpr (BetaZero) {
        v = x[0] * y[0];
        if constexpr (minus) v = -v;
        p = 1;
      } else {
        v = o.beta * old;
      }
      for (; p < Depth; ++p) v = grow(v, x[p] * y[p]);
    }
    return v;
  }
};

// One dot-product pass over the G*W elements first.. along the pass (W = lanes<V>: rows of C in
// a column leaf, columns of C in a row leaf), each with Sums sums across it. Sum l of element e
// takes x(e,p), op(A)(first+e,p) or op(B)(p,first+e), and y(l,p), op(B)(p,l) or op(A)(l,p), which
// it shares with sum l of the other elements:
//
//   s(e,l) = start(x(e,1)*y(l,1))
//   DO p = 2, K
//     s(e,l) = grow(s(e,l), x(e,p)*y(l,p))
//   C(e,l) = finish(s(e,l))
template <class Var, int Threshold, int Sums, int G, class V, bool Rows, class T>
YLA_INLINE void dot_pass(const operands<T>& o, idx first, idx k) {
  constexpr int W = lanes<V>;
  const T* const xb = Rows ? o.at_b(0, first) : o.at_a(first, 0);
  const idx se = Rows ? o.b_col : o.a_row;  // from one element of the pass to the next
  const idx sp = Rows ? o.b_dep : o.a_dep;  // from one product to the next
  const T* const yb = Rows ? o.a : o.b;
  const idx sl = Rows ? o.a_row : o.b_col;  // from one sum to the next
  const idx sq = Rows ? o.a_dep : o.b_dep;
  V s[G][Sums];
  for (int g = 0; g < G; ++g) {
    const V x = load_lanes<V>(xb + g * W * se, se);
    for (int l = 0; l < Sums; ++l) {
      const T y = yb[l * sl];
      s[g][l] = Var::template start<Threshold>(Rows ? y * x : x * y, k);
    }
  }
  idx p = 1;
  if constexpr (W > 1) {
    // Where x(e,p) runs along p, W products of each element are loaded at once and turned
    // into W vectors across the elements.
    if (se != 1 && sp == 1)
      for (; p + W <= k; p += W)
        for (int g = 0; g < G; ++g) {
          V xs[W];
          for (int w = 0; w < W; ++w) xs[w] = vload<V>(xb + (g * W + w) * se + p);
          yla::vecops::transpose(xs);
          for (int q = 0; q < W; ++q)
            for (int l = 0; l < Sums; ++l) {
              const T y = yb[l * sl + (p + q) * sq];
              s[g][l] = Var::grow(s[g][l], Rows ? y * xs[q] : xs[q] * y);
            }
        }
  }
  for (; p < k; ++p)
    for (int g = 0; g < G; ++g) {
      const V x = load_lanes<V>(xb + g * W * se + p * sp, se);
      for (int l = 0; l < Sums; ++l) {
        const T y = yb[l * sl + p * sq];
        s[g][l] = Var::grow(s[g][l], Rows ? y * x : x * y);
      }
    }
  const idx sc = Rows ? o.ldc : 1;
  for (int g = 0; g < G; ++g)
    for (int l = 0; l < Sums; ++l) {
      T* const c = Rows ? o.at_c(l, first + g * W) : o.at_c(first + g * W, l);
      const V old = Var::beta_zero ? V{} : load_lanes<V>(c, sc);
      store_lanes(c, sc, Var::finish(o, s[g][l], old));
    }
}

// A row leaf (Sums rows, every column) or a column leaf (Sums columns, every row): count
// passes, as many vectors at a time as keep the adder busy (two of eight lanes: four measured
// slower in the row strips), then single vectors and single elements.
template <class Var, int Sums, bool Rows, class V, class T>
YLA_INLINE void dot_leaf(const operands<T>& o, idx count, idx k) {
  constexpr int threshold = Sums == 3 ? 7 : 9;
  constexpr int W = lanes<V>;
  constexpr int G = Sums == 1 && W < 8 ? 4 : 2;
  idx q = 0;
  for (; q + G * W <= count; q += G * W) dot_pass<Var, threshold, Sums, G, V, Rows>(o, q, k);
  if constexpr (W > 1)
    for (; q + W <= count; q += W) dot_pass<Var, threshold, Sums, 1, V, Rows>(o, q, k);
  for (; q < count; ++q) dot_pass<Var, threshold, Sums, 1, T, Rows>(o, q, k);
}

// A depth leaf. Its elements are independent, so the rows are taken in blocks of G vectors
// (op(A)(i,1..K) loaded once per block) and each block runs over every column j.
template <class Var, int Depth, int G, class V, class T>
YLA_INLINE void depth_block(const operands<T>& o, idx i, idx n) {
  constexpr int W = lanes<V>;
  V x[G][Depth];
  for (int g = 0; g < G; ++g)
    for (int p = 0; p < Depth; ++p) x[g][p] = load_lanes<V>(o.at_a(i + g * W, p), o.a_row);
  for (idx j = 0; j < n; ++j) {
    T y[Depth];
    for (int p = 0; p < Depth; ++p) y[p] = *o.at_b(p, j);
    for (int g = 0; g < G; ++g) {
      T* const c = o.at_c(i + g * W, j);
      const V old = Var::beta_zero ? V{} : load_lanes<V>(c, 1);
      store_lanes(c, 1, Var::template depth<Depth>(o, x[g], y, old));
    }
  }
}

template <class Var, int Depth, class V, class T>
YLA_INLINE void depth_leaf(const operands<T>& o, idx m, idx n) {
  constexpr int W = lanes<V>;
  idx i = 0;
  for (; i + 2 * W <= m; i += 2 * W) depth_block<Var, Depth, 2, V>(o, i, n);
  if constexpr (W > 1)
    for (; i + W <= m; i += W) depth_block<Var, Depth, 1, V>(o, i, n);
  for (; i < m; ++i) depth_block<Var, Depth, 1, T>(o, i, n);
}

// Every leaf but the single column, given its variant.
template <class Var, class V, class T>
YLA_INLINE void leaf(const operands<T>& o, idx m, idx n, idx k) {
  if (k > 3) {
    if (m > 3) {
      if (n == 2) {
        dot_leaf<Var, 2, false, V>(o, m, k);
      } else {
        dot_leaf<Var, 3, false, V>(o, m, k);
      }
    } else if (m == 1) {
      dot_leaf<Var, 1, true, V>(o, n, k);
    } else if (m == 2) {
      dot_leaf<Var, 2, true, V>(o, n, k);
    } else {
      dot_leaf<Var, 3, true, V>(o, n, k);
    }
  } else if (k == 1) {
    depth_leaf<Var, 1, V>(o, m, n);
  } else if (k == 2) {
    depth_leaf<Var, 2, V>(o, m, n);
  } else {
    depth_leaf<Var, 3, V>(o, m, n);
  }
}

// The six variants, chosen once.
template <class V, class T>
YLA_INLINE void leaf_variant(const operands<T>& o, idx m, idx n, idx k) {
  if (o.beta == T(0)) {
    if (o.alpha == T(1)) {
      leaf<variant<T, true, alpha_is::one>, V>(o, m, n, k);
    } else if (o.alpha == T(-1)) {
      leaf<variant<T, true, alpha_is::minus_one>, V>(o, m, n, k);
    } else {
      leaf<variant<T, true, alpha_is::other>, V>(o, m, n, k);
    }
  } else if (o.alpha == T(1)) {
    leaf<variant<T, false, alpha_is::one>, V>(o, m, n, k);
  } else if (o.alpha == T(-1)) {
    leaf<variant<T, false, alpha_is::minus_one>, V>(o, m, n, k);
  } else {
    leaf<variant<T, false, alpha_is::other>, V>(o, m, n, k);
  }
}

// The vectors of each SIMD path (AVX-512 for REAL(8) only).
template <class T>
struct vectors;
template <>
struct vectors<double> {
  using sse2 = v2d;
  using avx2 = v4d;
  using avx512 = v8d;
};
template <>
struct vectors<float> {
  using sse2 = v4f;
  using avx2 = v8f;
};

template <class T>
void leaves_scalar(const operands<T>& o, idx m, idx n, idx k) {
  leaf_variant<T>(o, m, n, k);
}
template <class T>
void leaves_sse2(const operands<T>& o, idx m, idx n, idx k) {
  leaf_variant<typename vectors<T>::sse2>(o, m, n, k);
}
template <class T>
YLA_AVX2 void leaves_avx2(const operands<T>& o, idx m, idx n, idx k) {
  leaf_variant<typename vectors<T>::avx2>(o, m, n, k);
}

// AVX-512: the one-row leaf with ALPHA 1 and BETA not zero, the variant of the blocked drivers'
// row strips (each depth block's sums added to the staged C), for one row left over; every other
// call as on AVX2.
template <class T>
YLA_AVX512 void leaves_avx512(const operands<T>& o, idx m, idx n, idx k) {
  if (k <= 3 || m != 1 || o.alpha != T(1) || o.beta == T(0)) return leaves_avx2(o, m, n, k);
  dot_leaf<variant<T, false, alpha_is::one>, 1, true, typename vectors<T>::avx512>(o, n, k);
}

template <class T>
void leaves(yla::isa::level level, const operands<T>& o, idx m, idx n, idx k) {
  if constexpr (requires { typename vectors<T>::avx512; })
    if (level == yla::isa::avx512) return leaves_avx512(o, m, n, k);
  switch (level) {
    case yla::isa::avx512:
    case yla::isa::avx2:
      return leaves_avx2(o, m, n, k);
    case yla::isa::sse2:
      return leaves_sse2(o, m, n, k);
    default:
      return leaves_scalar(o, m, n, k);
  }
}

// The matrix-vector kernel of each precision.
inline void matrix_vector(const char* trans, const std::int32_t* rows, const std::int32_t* cols,
                          const double* alpha, const double* a, const std::int32_t* lda,
                          const double* x, const std::int32_t* incx, const double* beta, double* y,
                          const std::int32_t* incy) {
  __f___qv_pp_dgemv_(trans, rows, cols, alpha, a, lda, x, incx, beta, y, incy, 1);
}
inline void matrix_vector(const char* trans, const std::int32_t* rows, const std::int32_t* cols,
                          const float* alpha, const float* a, const std::int32_t* lda,
                          const float* x, const std::int32_t* incx, const float* beta, float* y,
                          const std::int32_t* incy) {
  __f___qv_pp_sgemv_(trans, rows, cols, alpha, a, lda, x, incx, beta, y, incy, 1);
}

constexpr std::int32_t kOne = 1;

template <class T, bool TransA, bool TransB>
void clean(yla::isa::level level, const std::int32_t* m, const std::int32_t* n,
           const std::int32_t* k, const T* alpha, const T* a, const std::int32_t* lda, const T* b,
           const std::int32_t* ldb, const T* beta, T* c, const std::int32_t* ldc) {
  const idx mm = *m, nn = *n, kk = *k;
  if (kk < 1 || mm < 1 || nn < 1) return;
  // The single column: op(A) times the first column of op(B), which is B(1..K,1) or the first
  // row of B (stride LDB).
  auto single_column = [&](const T* x, T* y) {
    matrix_vector(TransA ? "T" : "N", TransA ? k : m, TransA ? m : k, alpha, a, lda, x,
                  TransB ? ldb : &kOne, beta, y, &kOne);
  };
  if (kk > 3 && mm > 3 && nn == 1) {
    single_column(b, c);
    return;
  }
  const idx la = *lda, lb = *ldb;
  const operands<T> o{.a = a,
                      .a_row = TransA ? la : 1,
                      .a_dep = TransA ? 1 : la,
                      .b = b,
                      .b_dep = TransB ? lb : 1,
                      .b_col = TransB ? 1 : lb,
                      .c = c,
                      .ldc = *ldc,
                      .alpha = *alpha,
                      .beta = *beta};
  if (kk <= 3 || mm <= 3 || nn <= 3) {
    leaves(level, o, mm, nn, kk);
    return;
  }
  // More than three columns with K and M above 3: three columns at a time, then the one, two
  // or three left.
  idx j = 0;
  for (; nn - j > 3; j += 3) leaves(level, o.from_column(j), mm, 3, kk);
  const operands<T> rest = o.from_column(j);
  if (nn - j == 1) {
    single_column(rest.b, rest.c);
  } else {
    leaves(level, rest, mm, nn - j, kk);
  }
}

}  // namespace

// The kernels of one element type: the four cases at the caller's level, and each case as a
// named kernel that asks the dispatcher for the level.
#define YLA_CLEAN_KERNELS(p, T)                                                             \
  void yla::cleanup::run(isa::level level, int cs, YLA_CLEAN_ARGS(T)) {                     \
    switch (cs) {                                                                           \
      case 0:                                                                               \
        return clean<T, false, false>(level, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc); \
      case 1:                                                                               \
        return clean<T, false, true>(level, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);  \
      case 2:                                                                               \
        return clean<T, true, false>(level, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);  \
      default:                                                                              \
        return clean<T, true, true>(level, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);   \
    }                                                                                       \
  }                                                                                         \
  YLA_CLEAN_NAMED(p, nn, T, 0)                                                              \
  YLA_CLEAN_NAMED(p, nt, T, 1)                                                              \
  YLA_CLEAN_NAMED(p, tn, T, 2)                                                              \
  YLA_CLEAN_NAMED(p, tt, T, 3)
#define YLA_CLEAN_NAMED(p, xy, T, cs)                                                         \
  YLA_INTERNAL void __f___qv_pp_##p##gemm_##xy##_clean_(YLA_CLEAN_ARGS(T)) {                  \
    yla::cleanup::run(yla::isa::current(), cs, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc); \
  }
