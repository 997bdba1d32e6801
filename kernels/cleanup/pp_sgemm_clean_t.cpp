// The REAL(4) GEMM clean-up kernels with A transposed (tn, tt) (see cleanup_core.hpp).
#include "kernels/cleanup/cleanup_core.hpp"

YLA_CLEAN_KERNEL(__f___qv_pp_sgemm_tn_clean_, float, true, false)
YLA_CLEAN_KERNEL(__f___qv_pp_sgemm_tt_clean_, float, true, true)
