// The four REAL(8) GEMM clean-up kernels (see cleanup_core.hpp). They share one set of leaves,
// which the transpositions only feed with other strides, so they are compiled together.
#include "kernels/cleanup/cleanup_core.hpp"

YLA_CLEAN_KERNEL(__f___qv_pp_dgemm_nn_clean_, double, false, false)
YLA_CLEAN_KERNEL(__f___qv_pp_dgemm_nt_clean_, double, false, true)
YLA_CLEAN_KERNEL(__f___qv_pp_dgemm_tn_clean_, double, true, false)
YLA_CLEAN_KERNEL(__f___qv_pp_dgemm_tt_clean_, double, true, true)
