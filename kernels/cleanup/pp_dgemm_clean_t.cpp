// The REAL(8) GEMM clean-up kernels with A transposed (tn, tt) (see cleanup_core.hpp).
#include "kernels/cleanup/cleanup_core.hpp"

YLA_CLEAN_KERNEL(__f___qv_pp_dgemm_tn_clean_, double, true, false)
YLA_CLEAN_KERNEL(__f___qv_pp_dgemm_tt_clean_, double, true, true)
