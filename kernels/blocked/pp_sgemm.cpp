// The blocked REAL(4) GEMM driver (see real_driver.hpp).
#include "kernels/blocked/blocked_gemm.hpp"
#include "kernels/level12/level12.hpp"
#include "kernels/blocked/real_driver.hpp"

namespace {

const yla::gemm::real_routines<float> sgemm_routines = {
    __f___qv_sscal_,
    __f___qv_sram_to_cache_,
    __f___qv_scache_to_ram_,
    {__f___qv_pp_sgemm_nn_, __f___qv_pp_sgemm_nt_, __f___qv_pp_sgemm_tn_, __f___qv_pp_sgemm_tt_},
    {__f___qv_pp_sgemm_nn_clean_, __f___qv_pp_sgemm_nt_clean_, __f___qv_pp_sgemm_tn_clean_,
     __f___qv_pp_sgemm_tt_clean_},
    true,
};

}  // namespace

YLA_INTERNAL void __f___qv_pp_sgemm_(YLA_GEMM_ARGS(float)) {
  (void)transa_len;
  (void)transb_len;
  yla::gemm::real_driver(sgemm_routines, transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c,
                         ldc);
}
