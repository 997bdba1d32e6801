// The small-dimension GEMM kernel of this precision; its instruction-set levels are compiled in
// pp_cgemm_asp_scalar.cpp, pp_cgemm_asp_sse2.cpp and pp_cgemm_asp_avx2.cpp.
#include "kernels/small/small_gemm_levels.hpp"

YLA_ASP_ENTRY(__f___qv_pp_cgemm_asp_, yla::c8)
