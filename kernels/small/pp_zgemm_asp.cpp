// The small-dimension GEMM kernel of this precision.
#include "kernels/small/small_gemm_core.hpp"

YLA_ASP_KERNEL(__f___qv_pp_zgemm_asp_, yla::c16)
