// The GEMM clean-up kernels, C := ALPHA*op(A)*op(B) + BETA*C, for REAL(8) and REAL(4) and the
// four transposition cases: one template, stamped eight times at the end of this file.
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
#include "kernels/clean.hpp"
#include "kernels/level12.hpp"

namespace {

using idx = std::ptrdiff_t;

enum class alpha_is { one, minus_one, other };

// The operands of one call. op(X)(r,s) is X(r,s) as stored, or X(s,r) for a transposed X;
// indices here are 0-based.
template <class T, bool TransA, bool TransB>
struct operands {
  const T* a;
  idx lda;
  const T* b;
  idx ldb;
  T* c;
  idx ldc;
  T alpha;
  T beta;

  T op_a(idx i, idx p) const { return TransA ? a[p + i * lda] : a[i + p * lda]; }
  T op_b(idx p, idx j) const { return TransB ? b[j + p * ldb] : b[p + j * ldb]; }
  T* at_c(idx i, idx j) const { return c + i + j * ldc; }
  // The same operands with columns j.. of op(B) and C as their first columns.
  operands from_column(idx j) const {
    operands o = *this;
    o.b = TransB ? b + j : b + j * ldb;
    o.c = c + j * ldc;
    return o;
  }
};

// One variant: how a sum starts and grows, and what is stored from it.
template <class T, bool BetaZero, alpha_is Alpha>
struct variant {
  static constexpr bool minus = Alpha == alpha_is::minus_one;

  // Dot-product leaves: the sum after its first product, then after each further one.
  template <int Threshold>
  static T start(T p1, idx k) {
    if constexpr (minus) return T(0) - p1;
    return k < Threshold ? T(0) + p1 : p1;
  }
  static T grow(T s, T p) { return minus ? s - p : s + p; }

  // Dot-product leaves: the element stored from the finished sum.
  template <class Ops>
  static void store_sum(const Ops& o, T* c, T s) {
    T v = Alpha == alpha_is::other ? o.alpha * s : s;
    if constexpr (!BetaZero) v = o.beta * *c + v;
    *c = v;
  }

  // Depth leaves: the element stored from the first Depth products of C(i,j).
  template <int Depth, class Ops>
  static void store_depth(const Ops& o, idx i, idx j) {
    T* c = o.at_c(i, j);
    T v;
    if constexpr (Depth == 1 && Alpha == alpha_is::other) {
      v = (o.alpha * o.op_a(i, 0)) * o.op_b(0, j);
      if constexpr (!BetaZero) v = o.beta * *c + v;
    } else if constexpr (Alpha == alpha_is::other) {
      v = o.op_a(i, 0) * o.op_b(0, j);
      for (int p = 1; p < Depth; ++p) v = v + o.op_a(i, p) * o.op_b(p, j);
      v = o.alpha * v;
      if constexpr (!BetaZero) v = o.beta * *c + v;
    } else {
      int p = 0;
      if constexpr (BetaZero) {
        v = o.op_a(i, 0) * o.op_b(0, j);
        if constexpr (minus) v = -v;
        p = 1;
      } else {
        v = o.beta * *c;
      }
      for (; p < Depth; ++p) v = grow(v, o.op_a(i, p) * o.op_b(p, j));
    }
    *c = v;
  }
};

// Dot-product passes. A pass forms Lanes sums side by side over p = 1..K and then stores them;
// lane l covers C(i0 + l*di, j0 + l*dj), so a row pass (di = 1) shares op(B)(p,j0) and a column
// pass (dj = 1) shares op(A)(i0,p). Several passes of one leaf may be interleaved (Width of them
// at once) since their elements are independent.
//
//   DO i (column leaves) or DO j (row leaves)
//     s(l) = start(P1(l)) for each lane l
//     DO p = 2, K
//       s(l) = grow(s(l), Pp(l)) for each lane l
//     store C(lane l) from s(l), l = 1, 2, 3
template <class V, int Threshold, int Lanes, int Width, bool Rows, class Ops>
void dot_passes(const Ops& o, idx first, idx k) {
  using T = decltype(o.alpha);
  T s[Width][Lanes];
  // Element (w, l) of the interleaved passes: row and column of C.
  auto row = [&](int w, int l) { return Rows ? l : first + w; };
  auto col = [&](int w, int l) { return Rows ? first + w : l; };
  for (int w = 0; w < Width; ++w)
    for (int l = 0; l < Lanes; ++l)
      s[w][l] = V::template start<Threshold>(o.op_a(row(w, l), 0) * o.op_b(0, col(w, l)), k);
  for (idx p = 1; p < k; ++p)
    for (int w = 0; w < Width; ++w)
      for (int l = 0; l < Lanes; ++l)
        s[w][l] = V::grow(s[w][l], o.op_a(row(w, l), p) * o.op_b(p, col(w, l)));
  for (int w = 0; w < Width; ++w)
    for (int l = 0; l < Lanes; ++l) V::store_sum(o, o.at_c(row(w, l), col(w, l)), s[w][l]);
}

// A row leaf (Lanes rows, every column) or a column leaf (Lanes columns, every row): count
// passes, four at a time while four remain.
template <class V, int Lanes, bool Rows, class Ops>
void dot_leaf(const Ops& o, idx count, idx k) {
  constexpr int threshold = Lanes == 3 ? 7 : 9;
  constexpr int width = 4;
  idx q = 0;
  for (; q + width <= count; q += width) dot_passes<V, threshold, Lanes, width, Rows>(o, q, k);
  for (; q < count; ++q) dot_passes<V, threshold, Lanes, 1, Rows>(o, q, k);
}

// A depth leaf: column j outermost, row i innermost.
template <class V, int Depth, class Ops>
void depth_leaf(const Ops& o, idx m, idx n) {
  for (idx j = 0; j < n; ++j)
    for (idx i = 0; i < m; ++i) V::template store_depth<Depth>(o, i, j);
}

// Every leaf but the single column, given its variant.
template <class V, class Ops>
void leaf(const Ops& o, idx m, idx n, idx k) {
  if (k > 3) {
    if (m > 3) {
      if (n == 2) {
        dot_leaf<V, 2, false>(o, m, k);
      } else {
        dot_leaf<V, 3, false>(o, m, k);
      }
    } else if (m == 1) {
      dot_leaf<V, 1, true>(o, n, k);
    } else if (m == 2) {
      dot_leaf<V, 2, true>(o, n, k);
    } else {
      dot_leaf<V, 3, true>(o, n, k);
    }
  } else if (k == 1) {
    depth_leaf<V, 1>(o, m, n);
  } else if (k == 2) {
    depth_leaf<V, 2>(o, m, n);
  } else {
    depth_leaf<V, 3>(o, m, n);
  }
}

// The six variants, chosen once.
template <class T, class Ops>
void leaf_variant(const Ops& o, idx m, idx n, idx k) {
  auto by_alpha = [&](auto beta_zero) {
    constexpr bool z = decltype(beta_zero)::value;
    if (o.alpha == T(1)) {
      leaf<variant<T, z, alpha_is::one>>(o, m, n, k);
    } else if (o.alpha == T(-1)) {
      leaf<variant<T, z, alpha_is::minus_one>>(o, m, n, k);
    } else {
      leaf<variant<T, z, alpha_is::other>>(o, m, n, k);
    }
  };
  if (o.beta == T(0)) {
    by_alpha(std::true_type{});
  } else {
    by_alpha(std::false_type{});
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
void clean(const std::int32_t* m, const std::int32_t* n, const std::int32_t* k, const T* alpha,
           const T* a, const std::int32_t* lda, const T* b, const std::int32_t* ldb, const T* beta,
           T* c, const std::int32_t* ldc) {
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
  const operands<T, TransA, TransB> o{a, *lda, b, *ldb, c, *ldc, *alpha, *beta};
  if (kk <= 3 || mm <= 3 || nn <= 3) {
    leaf_variant<T>(o, mm, nn, kk);
    return;
  }
  // More than three columns with K and M above 3: three columns at a time, then the one, two
  // or three left.
  idx j = 0;
  for (; nn - j > 3; j += 3) leaf_variant<T>(o.from_column(j), mm, 3, kk);
  const auto rest = o.from_column(j);
  if (nn - j == 1) {
    single_column(rest.b, rest.c);
  } else {
    leaf_variant<T>(rest, mm, nn - j, kk);
  }
}

}  // namespace

#define YLA_CLEAN_KERNEL(name, T, ta, tb)                           \
  YLA_INTERNAL void name(YLA_CLEAN_ARGS(T)) {                       \
    clean<T, ta, tb>(m, n, k, alpha, a, lda, b, ldb, beta, c, ldc); \
  }

YLA_CLEAN_KERNEL(__f___qv_pp_dgemm_nn_clean_, double, false, false)
YLA_CLEAN_KERNEL(__f___qv_pp_dgemm_nt_clean_, double, false, true)
YLA_CLEAN_KERNEL(__f___qv_pp_dgemm_tn_clean_, double, true, false)
YLA_CLEAN_KERNEL(__f___qv_pp_dgemm_tt_clean_, double, true, true)
YLA_CLEAN_KERNEL(__f___qv_pp_sgemm_nn_clean_, float, false, false)
YLA_CLEAN_KERNEL(__f___qv_pp_sgemm_nt_clean_, float, false, true)
YLA_CLEAN_KERNEL(__f___qv_pp_sgemm_tn_clean_, float, true, false)
YLA_CLEAN_KERNEL(__f___qv_pp_sgemm_tt_clean_, float, true, true)
