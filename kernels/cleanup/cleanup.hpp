// Declarations of the eight GEMM clean-up kernels.
//
// The unblocked GEMM clean-up kernels: C := ALPHA*op(A)*op(B) + BETA*C for pieces of a product
// in which at least one of M, N and K is at most 3 (the rows, columns and depth that the blocked
// drivers leave over after their multiples of four). One kernel per precision and transposition
// case; the letters name op(A) then op(B) ("n" as stored, "t" transposed).
//
// Every argument by address, in the order M, N, K, ALPHA, A, LDA, B, LDB, BETA, C, LDC; sizes and
// leading dimensions are 32-bit signed integers counting elements, arrays are column-major with
// A(1,1), B(1,1) and C(1,1) at the addresses given. A is M by K as stored (K by M when
// transposed), B is K by N (N by K when transposed), C is M by N. A BETA of zero (either sign)
// overwrites C without reading it. The kernels check nothing and report nothing; they are
// internal to the library.
#pragma once

#include <cstdint>

#include "common/isa.hpp"
#include "common/yla.hpp"

#define YLA_CLEAN_ARGS(T)                                                                          \
  const std::int32_t *m, const std::int32_t *n, const std::int32_t *k, const T *alpha, const T *a, \
      const std::int32_t *lda, const T *b, const std::int32_t *ldb, const T *beta, T *c,           \
      const std::int32_t *ldc

YLA_INTERNAL void __f___qv_pp_dgemm_nn_clean_(YLA_CLEAN_ARGS(double));
YLA_INTERNAL void __f___qv_pp_dgemm_nt_clean_(YLA_CLEAN_ARGS(double));
YLA_INTERNAL void __f___qv_pp_dgemm_tn_clean_(YLA_CLEAN_ARGS(double));
YLA_INTERNAL void __f___qv_pp_dgemm_tt_clean_(YLA_CLEAN_ARGS(double));
YLA_INTERNAL void __f___qv_pp_sgemm_nn_clean_(YLA_CLEAN_ARGS(float));
YLA_INTERNAL void __f___qv_pp_sgemm_nt_clean_(YLA_CLEAN_ARGS(float));
YLA_INTERNAL void __f___qv_pp_sgemm_tn_clean_(YLA_CLEAN_ARGS(float));
YLA_INTERNAL void __f___qv_pp_sgemm_tt_clean_(YLA_CLEAN_ARGS(float));

// The type of every clean-up kernel of element type T.
template <class T>
using yla_clean_kernel = void(YLA_CLEAN_ARGS(T));

namespace yla::cleanup {

// The clean-up kernel of case cs (0 nn, 1 nt, 2 tn, 3 tt) at the level of the caller's call (the
// blocked drivers); the named kernels above ask the dispatcher for it themselves.
void run(isa::level level, int cs, YLA_CLEAN_ARGS(double));
void run(isa::level level, int cs, YLA_CLEAN_ARGS(float));

}  // namespace yla::cleanup
