// The blocked REAL(8) GEMM driver (see real_driver.hpp).
#include "kernels/blocked/blocked_gemm.hpp"
#include "kernels/level12/level12.hpp"
#include "kernels/blocked/real_driver.hpp"

namespace {

// Routine table for the REAL(8) driver: the four register-block kernels, and after them their four
// clean-up kernels, each in case order nn, nt, tn, tt, which is the order of cs = 2*ta + tb.
const yla::gemm::real_routines<double> dgemm_routines = {
    __f___qv_dscal_,
    __f___qv_dram_to_cache_,
    __f___qv_dcache_to_ram_,
    {__f___qv_pp_dgemm_nn_, __f___qv_pp_dgemm_nt_, __f___qv_pp_dgemm_tn_, __f___qv_pp_dgemm_tt_},
    {__f___qv_pp_dgemm_nn_clean_, __f___qv_pp_dgemm_nt_clean_, __f___qv_pp_dgemm_tn_clean_,
     __f___qv_pp_dgemm_tt_clean_},
    false,
};

}  // namespace

// The hidden lengths of the transposition strings go unused.
YLA_INTERNAL void __f___qv_pp_dgemm_(YLA_GEMM_ARGS(double)) {
  (void)transa_len;
  (void)transb_len;
  yla::gemm::real_driver(dgemm_routines, transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c,
                         ldc);
}
