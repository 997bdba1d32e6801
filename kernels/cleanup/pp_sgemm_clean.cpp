// The four REAL(4) GEMM clean-up kernels (see cleanup_core.hpp). They share one set of leaves,
// which the transpositions only feed with other strides, so they are compiled together.
#include "kernels/cleanup/cleanup_core.hpp"

YLA_CLEAN_KERNEL(__f___qv_pp_sgemm_nn_clean_, float, false, false)
YLA_CLEAN_KERNEL(__f___qv_pp_sgemm_nt_clean_, float, false, true)
YLA_CLEAN_KERNEL(__f___qv_pp_sgemm_tn_clean_, float, true, false)
YLA_CLEAN_KERNEL(__f___qv_pp_sgemm_tt_clean_, float, true, true)
