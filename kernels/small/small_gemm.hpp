// Declarations of the small-dimension GEMM kernels (m, n or k below 4).
//
// The small-dimension GEMM kernels: C(1:m, 1:n) := alpha op(A) op(B) + beta C for products in
// which m, n or k is below 4, in REAL(4), REAL(8), COMPLEX(4) and COMPLEX(8).
//
// Every element of C receives one of two fixed sequences, chosen by transa:
//   update form (A as stored):  C := beta step (+0 for beta 0, C for 1, C*beta otherwise)
//                               DO l = 1, k: t = alpha*op(B)(l,j); C = C + t*A(i,l)
//   dot form (A transposed):    s = sum over l of op(A)(i,l)*op(B)(l,j), from +0 or from the
//                               first product; C = alpha*s (beta 0) or alpha*s + beta*C
// Where a dot sum starts (+0 or the first product) depends on the shape class, the small
// dimension, the letters and the precision, and decides only the sign of an all -0 sum. The real
// kernels hand one result row or column to the matrix-vector kernel; the real kernels and the
// COMPLEX(8) one (with A as stored) hand an inner dimension of 1 to the rank-1 kernels, when that
// dimension is the only small one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/kinds.hpp"
#include "common/yla.hpp"
#include "common/isa.hpp"
#include "kernels/blas_args.hpp"

YLA_INTERNAL void __f___qv_pp_sgemm_asp_(YLA_GEMM_ARGS(float));
YLA_INTERNAL void __f___qv_pp_dgemm_asp_(YLA_GEMM_ARGS(double));
YLA_INTERNAL void __f___qv_pp_cgemm_asp_(YLA_GEMM_ARGS(yla::c8));
YLA_INTERNAL void __f___qv_pp_zgemm_asp_(YLA_GEMM_ARGS(yla::c16));

// The same at a level the caller asked for (the GEMM entry points); the named kernels above ask
// the dispatcher themselves.
namespace yla::small {
void run(isa::level level, YLA_GEMM_OPERANDS(float));
void run(isa::level level, YLA_GEMM_OPERANDS(double));
void run(isa::level level, YLA_GEMM_OPERANDS(c8));
void run(isa::level level, YLA_GEMM_OPERANDS(c16));
}  // namespace yla::small
