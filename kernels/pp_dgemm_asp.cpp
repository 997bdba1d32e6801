// The small-dimension GEMM kernel of this precision.
#include "kernels/asp_core.hpp"

YLA_ASP_KERNEL(__f___qv_pp_dgemm_asp_, double)
