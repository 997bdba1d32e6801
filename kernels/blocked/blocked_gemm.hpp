// The cache-blocked GEMM drivers of libyla2_isa and their register-block kernels.
//
// Drivers: C := alpha.op(A).op(B) + beta.C with the reference xGEMM argument list (every argument
// by address, then the two hidden lengths of the letters, never read). The GEMM entry points
// call them once the arguments are checked and every dimension is at least 4; the drivers keep
// their own quick returns, alpha = 0 path and small-dimension path all the same. Each one keeps
// its work array (about 1.3 to 1.5 MB) on the calling thread's stack, allocates nothing and keeps
// nothing between calls.
//
// Panel copies and register-block kernels take their arguments by value (the copies take the
// scale factor by address); leading dimensions count elements (complex elements for complex
// data). Every routine here is internal to the library.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/kinds.hpp"
#include "common/isa.hpp"
#include "common/yla.hpp"
#include "kernels/blas_args.hpp"
#include "kernels/blocked/panel_copies.hpp"

// ---- Blocked drivers ------------------------------------------------------------------------
// The named drivers ask the dispatcher for the level; the GEMM entry points call run_driver
// with the level of the call.
YLA_INTERNAL void __f___qv_pp_dgemm_(YLA_GEMM_ARGS(double));
YLA_INTERNAL void __f___qv_pp_sgemm_(YLA_GEMM_ARGS(float));
YLA_INTERNAL void __f___qv_pp_zgemm_(YLA_GEMM_ARGS(yla::c16));
YLA_INTERNAL void __f___qv_pp_cgemm_(YLA_GEMM_ARGS(yla::c8));

namespace yla::blocked {
void run_driver(isa::level level, YLA_GEMM_OPERANDS(double));
void run_driver(isa::level level, YLA_GEMM_OPERANDS(float));
void run_driver(isa::level level, YLA_GEMM_OPERANDS(c16));
void run_driver(isa::level level, YLA_GEMM_OPERANDS(c8));
}  // namespace yla::blocked

// ---- Panel copies: panel_copies.hpp ----------------------------------------------------------

// ---- Register-block kernels ---------------------------------------------------------------
// c_out := c_in + op(A).op(B) on an m by n block with depth k (multiples of 4 for the real
// members, even for the complex ones); ldc_out <= 0 writes the results back into c_in.
#define YLA_BLOCK_ARGS(T)                                                                   \
  std::int32_t m, std::int32_t n, std::int32_t k, const T *a, std::int32_t lda, const T *b, \
      std::int32_t ldb, T *c_in, std::int32_t ldc_in, T *c_out, std::int32_t ldc_out

#define YLA_REAL_BLOCK_KERNELS(X, p) X(p, nn) X(p, nt) X(p, tn) X(p, tt)
#define YLA_COMPLEX_BLOCK_KERNELS(X, p) \
  X(p, nn) X(p, nt) X(p, tn) X(p, tt) X(p, cn) X(p, ct) X(p, nc) X(p, tc)

#define YLA_DECLARE_BLOCK_KERNEL(p, xy, T) \
  YLA_INTERNAL void __f___qv_pp_##p##gemm_##xy##_(YLA_BLOCK_ARGS(T));
#define YLA_DECLARE_D(p, xy) YLA_DECLARE_BLOCK_KERNEL(p, xy, double)
#define YLA_DECLARE_S(p, xy) YLA_DECLARE_BLOCK_KERNEL(p, xy, float)
#define YLA_DECLARE_Z(p, xy) YLA_DECLARE_BLOCK_KERNEL(p, xy, yla::c16)
#define YLA_DECLARE_C(p, xy) YLA_DECLARE_BLOCK_KERNEL(p, xy, yla::c8)
YLA_REAL_BLOCK_KERNELS(YLA_DECLARE_D, d)
YLA_REAL_BLOCK_KERNELS(YLA_DECLARE_S, s)
YLA_COMPLEX_BLOCK_KERNELS(YLA_DECLARE_Z, z)
YLA_COMPLEX_BLOCK_KERNELS(YLA_DECLARE_C, c)
#undef YLA_DECLARE_D
#undef YLA_DECLARE_S
#undef YLA_DECLARE_Z
#undef YLA_DECLARE_C
