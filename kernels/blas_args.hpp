// The argument lists of the GEMM and GEMV routines of the kernel layer.
//
// YLA_GEMM_OPERANDS is the reference xGEMM argument list, every argument by address:
// C := alpha.op(A).op(B) + beta.C with op(X) chosen by the letters. YLA_GEMM_ARGS adds the two
// hidden lengths of the letters (never read), as the exported entries, the named drivers and the
// named small-dimension kernels take them. YLA_GEMV_ARGS is the xGEMV list with the hidden length
// of its letter: y := alpha.op(A).x + beta.y.
#pragma once

#include <cstddef>
#include <cstdint>

#define YLA_GEMM_OPERANDS(T)                                                                  \
  const char *transa, const char *transb, const std::int32_t *m, const std::int32_t *n,       \
      const std::int32_t *k, const T *alpha, const T *a, const std::int32_t *lda, const T *b, \
      const std::int32_t *ldb, const T *beta, T *c, const std::int32_t *ldc

#define YLA_GEMM_ARGS(T) YLA_GEMM_OPERANDS(T), std::size_t transa_len, std::size_t transb_len

#define YLA_GEMV_ARGS(T)                                                                       \
  const char *trans, const std::int32_t *m, const std::int32_t *n, const T *alpha, const T *a, \
      const std::int32_t *lda, const T *x, const std::int32_t *incx, const T *beta, T *y,      \
      const std::int32_t *incy, std::size_t trans_len
