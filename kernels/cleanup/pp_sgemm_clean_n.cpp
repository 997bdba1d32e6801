// The REAL(4) GEMM clean-up kernels with A as stored (nn, nt) (see cleanup_core.hpp).
#include "kernels/cleanup/cleanup_core.hpp"

YLA_CLEAN_KERNEL(__f___qv_pp_sgemm_nn_clean_, float, false, false)
YLA_CLEAN_KERNEL(__f___qv_pp_sgemm_nt_clean_, float, false, true)
