// The small-dimension GEMM kernel of this precision; its instruction-set levels are compiled in
// pp_dgemm_asp_scalar.cpp, pp_dgemm_asp_sse2.cpp and pp_dgemm_asp_avx2.cpp.
#include "kernels/small/small_gemm_levels.hpp"

YLA_ASP_ENTRY(__f___qv_pp_dgemm_asp_, double)
