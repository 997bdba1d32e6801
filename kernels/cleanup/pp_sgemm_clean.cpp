// The four REAL(4) GEMM clean-up kernels, one per transposition case (see cleanup_core.hpp).
#include "kernels/cleanup/cleanup_core.hpp"

YLA_CLEAN_KERNEL(__f___qv_pp_sgemm_nn_clean_, float, false, false)
YLA_CLEAN_KERNEL(__f___qv_pp_sgemm_nt_clean_, float, false, true)
YLA_CLEAN_KERNEL(__f___qv_pp_sgemm_tn_clean_, float, true, false)
YLA_CLEAN_KERNEL(__f___qv_pp_sgemm_tt_clean_, float, true, true)
