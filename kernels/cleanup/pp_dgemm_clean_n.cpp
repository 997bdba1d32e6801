// The REAL(8) GEMM clean-up kernels with A as stored (nn, nt) (see cleanup_core.hpp).
#include "kernels/cleanup/cleanup_core.hpp"

YLA_CLEAN_KERNEL(__f___qv_pp_dgemm_nn_clean_, double, false, false)
YLA_CLEAN_KERNEL(__f___qv_pp_dgemm_nt_clean_, double, false, true)
