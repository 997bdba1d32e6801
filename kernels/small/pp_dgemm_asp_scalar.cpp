// The scalar level of the small-dimension GEMM kernel of this precision.
#include "kernels/small/small_gemm_levels.hpp"

YLA_ASP_LEVEL(inline_scalar, double)
