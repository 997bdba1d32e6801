// The blocked REAL(4) GEMM driver (see real_driver.hpp).
#include "kernels/blocked/blocked_gemm.hpp"
#include "kernels/blocked/real_driver.hpp"

// Runs the REAL(4) template at the level passed in. Empty or alpha-zero calls leave C alone or
// scale it, and any dimension under 4 goes to the clean-up kernel.
void yla::blocked::run_driver(isa::level level, YLA_GEMM_OPERANDS(float)) {
  real_driver(level, transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}

YLA_INTERNAL void __f___qv_pp_sgemm_(YLA_GEMM_ARGS(float)) {
  (void)transa_len;
  (void)transb_len;
  // The level is looked up afresh on each call.
  yla::blocked::run_driver(yla::isa::current(), transa, transb, m, n, k, alpha, a, lda, b, ldb,
                           beta, c, ldc);
}
