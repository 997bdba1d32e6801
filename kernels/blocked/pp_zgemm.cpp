// The blocked COMPLEX(8) GEMM driver (see complex_driver.hpp).
#include "kernels/blocked/blocked_gemm.hpp"
#include "kernels/level12/level12.hpp"
#include "kernels/blocked/complex_driver.hpp"

namespace {

const yla::gemm::complex_routines<double> zgemm_routines = {
    __f___qv_zscal_,
    __f___qv_zram_to_cache_,
    __f___qv_zcache_to_ram_,
    {__f___qv_pp_zgemm_nn_, __f___qv_pp_zgemm_nt_, __f___qv_pp_zgemm_tn_, __f___qv_pp_zgemm_tt_,
     __f___qv_pp_zgemm_cn_, __f___qv_pp_zgemm_ct_, __f___qv_pp_zgemm_nc_, __f___qv_pp_zgemm_tc_},
    __f___qv_zaxpy_,
    __f___qv_zdotu_,
    __f___qv_zdotc_,
    __f___qv_pp_zgemv_,
    __f___qv_pp_zgeru_,
    __f___qv_pp_zgerc_,
    false,
};

}  // namespace

YLA_INTERNAL void __f___qv_pp_zgemm_(YLA_GEMM_ARGS(yla::c16)) {
  (void)transa_len;
  (void)transb_len;
  yla::gemm::complex_driver(zgemm_routines, transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c,
                            ldc);
}
