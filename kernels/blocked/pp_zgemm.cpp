// The blocked COMPLEX(8) GEMM driver (see complex_driver.hpp).
#include "kernels/blocked/blocked_gemm.hpp"
#include "kernels/blocked/complex_driver.hpp"

// COMPLEX(8) counterpart of the REAL(4) entry: complex_driver runs at the level passed in rather
// than the current one.
void yla::blocked::run_driver(isa::level level, YLA_GEMM_OPERANDS(c16)) {
  complex_driver(level, transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}

YLA_INTERNAL void __f___qv_pp_zgemm_(YLA_GEMM_ARGS(yla::c16)) {
  (void)transa_len;
  (void)transb_len;
  // The level is the one isa::current reports at this call.
  yla::blocked::run_driver(yla::isa::current(), transa, transb, m, n, k, alpha, a, lda, b, ldb,
                           beta, c, ldc);
}
