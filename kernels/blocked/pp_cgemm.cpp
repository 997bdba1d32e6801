// The blocked COMPLEX(4) GEMM driver (see complex_driver.hpp).
#include "kernels/blocked/blocked_gemm.hpp"
#include "kernels/level12/level12.hpp"
#include "kernels/blocked/complex_driver.hpp"

namespace {

// Routine table for complex_driver: scaling, the COMPLEX(4) panel copies, the eight register-block
// kernels as nn, nt, tn, tt, then the conjugated cn, ct, nc, tc, and the level-1 and level-2
// routines.
const yla::gemm::complex_routines<float> cgemm_routines = {
    __f___qv_cscal_,
    __f___qv_cram_to_cache_,
    __f___qv_ccache_to_ram_,
    {__f___qv_pp_cgemm_nn_, __f___qv_pp_cgemm_nt_, __f___qv_pp_cgemm_tn_, __f___qv_pp_cgemm_tt_,
     __f___qv_pp_cgemm_cn_, __f___qv_pp_cgemm_ct_, __f___qv_pp_cgemm_nc_, __f___qv_pp_cgemm_tc_},
    __f___qv_caxpy_,
    __f___qv_cdotu_,
    __f___qv_cdotc_,
    __f___qv_pp_cgemv_,
    __f___qv_pp_cgeru_,
    __f___qv_pp_cgerc_,
    true,
};

}  // namespace

// The hidden lengths of the transa and transb strings go unused.
YLA_INTERNAL void __f___qv_pp_cgemm_(YLA_GEMM_ARGS(yla::c8)) {
  (void)transa_len;
  (void)transb_len;
  // Every operand passes on by address, unchanged.
  yla::gemm::complex_driver(cgemm_routines, transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c,
                            ldc);
}
