// The template of the unaligned matrix-matrix products (REAL(8) and COMPLEX(8)).
//
// The unaligned matrix-matrix product C := alpha op(A) op(B) + beta C with the loop nests of
// the classic reference routine, for REAL(8) and COMPLEX(8) (see unaligned.hpp).
//
//   N,N:   DO j: prepare column j; DO l: IF (B(l,j) /= 0) temp = alpha*B(l,j);
//                                        DO i: C(i,j) = C(i,j) + temp*A(i,l)
//   N,T/C: prepare every column; DO l: DO j: IF (B(j,l) /= 0) temp = alpha*op(B(j,l));
//                                        DO i: C(i,j) = C(i,j) + temp*A(i,l)
//   T/C,*: DO j: DO i: temp = 0; DO l: temp = temp + op(A)(i,l)*op(B)(l,j)
//                      C(i,j) = alpha*temp  [+ beta*C(i,j) unless beta is 0]
// where preparing a column stores +0 (beta 0), scales it (beta not 1) or leaves it (beta 1).
#pragma once

#include "kernels/unaligned/unaligned.hpp"

namespace yla::unaligned {

template <class T>
void gemm_don(const char* transa, const char* transb, std::int32_t m, std::int32_t n,
              std::int32_t k, const void* alpha_, const void* a, std::int32_t lda, const void* b,
              std::int32_t ldb, const void* beta_, void* c, std::int32_t ldc) {
  using E = elem<T>;
  const int fa = form<T>(transa), fb = form<T>(transb);
  const std::int32_t rows_a = fa == 0 ? m : k, rows_b = fb == 0 ? k : n;
  auto at_least_one = [](std::int32_t v) { return v > 1 ? v : 1; };
  const bool bad = fa < 0 || fb < 0 || m < 0 || n < 0 || k < 0 || lda < at_least_one(rows_a) ||
                   ldb < at_least_one(rows_b) || ldc < at_least_one(m);
  const std::int64_t la = lda, lb = ldb, lc = ldc;
  if (bad) {
    // C(1:m, 1:n) along ldc as passed; a negative ldc would reach before C(1, 1), so then
    // only column 1 is zeroed.
    if (m < 1 || n < 1) return;
    const std::int32_t cols = ldc < 0 ? 1 : n;
    for (std::int32_t j = 0; j < cols; ++j)
      for (std::int32_t i = 0; i < m; ++i) put<T>(c, i + j * lc, E::zero());
    return;
  }
  const T alpha = load<T>(alpha_), beta = load<T>(beta_);
  const bool beta_one = E::is_one(beta), beta_zero = E::is_zero(beta);
  if (m == 0 || n == 0 || ((E::is_zero(alpha) || k == 0) && beta_one)) return;

  auto prepare = [&](std::int32_t j) {
    if (beta_one) return;
    for (std::int32_t i = 0; i < m; ++i)
      put<T>(c, i + j * lc, beta_zero ? E::zero() : E::mul(beta, get<T>(c, i + j * lc)));
  };
  if (E::is_zero(alpha)) {
    for (std::int32_t j = 0; j < n; ++j) prepare(j);
    return;
  }
  // C(:, j) += temp * A(:, l)
  auto update = [&](std::int32_t j, std::int32_t l, T temp) {
    for (std::int32_t i = 0; i < m; ++i)
      put<T>(c, i + j * lc, E::add(get<T>(c, i + j * lc), E::mul(temp, get<T>(a, i + l * la))));
  };
  if (fa == 0 && fb == 0) {
    for (std::int32_t j = 0; j < n; ++j) {
      prepare(j);
      for (std::int32_t l = 0; l < k; ++l) {
        const T blj = get<T>(b, l + j * lb);
        if (!E::is_zero(blj)) update(j, l, E::mul(alpha, blj));
      }
    }
    return;
  }
  if (fa == 0) {
    for (std::int32_t j = 0; j < n; ++j) prepare(j);
    for (std::int32_t l = 0; l < k; ++l)
      for (std::int32_t j = 0; j < n; ++j) {
        const T bjl = get<T>(b, j + l * lb);
        if (!E::is_zero(bjl)) update(j, l, E::mul(alpha, fb == 2 ? E::conj(bjl) : bjl));
      }
    return;
  }
  for (std::int32_t j = 0; j < n; ++j)
    for (std::int32_t i = 0; i < m; ++i) {
      T temp = E::zero();
      for (std::int32_t l = 0; l < k; ++l) {
        T ali = get<T>(a, l + i * la);
        if (fa == 2) ali = E::conj(ali);
        T blj = fb == 0 ? get<T>(b, l + j * lb) : get<T>(b, j + l * lb);
        if (fb == 2) blj = E::conj(blj);
        temp = E::add(temp, E::mul(ali, blj));
      }
      T v = E::mul(alpha, temp);
      if (!beta_zero) v = E::add(v, E::mul(beta, get<T>(c, i + j * lc)));
      put<T>(c, i + j * lc, v);
    }
}

}  // namespace yla::unaligned

// The Fortran-linkage entry of one precision: every argument by address, hidden lengths unread.
#define YLA_GEMM_DON(name, T)                                                                 \
  YLA_INTERNAL void name(const char* transa, const char* transb, const std::int32_t* m,       \
                         const std::int32_t* n, const std::int32_t* k, const void* alpha,     \
                         const void* a, const std::int32_t* lda, const void* b,               \
                         const std::int32_t* ldb, const void* beta, void* c,                  \
                         const std::int32_t* ldc) {                                           \
    yla::unaligned::gemm_don<T>(transa, transb, *m, *n, *k, alpha, a, *lda, b, *ldb, beta, c, \
                                *ldc);                                                        \
  }
