// The exported GEMM entry point of this precision.
#include "kernels/entry/entry_points.hpp"
#include "kernels/entry/blas_members.hpp"

YLA_GEMM_ENTRY(YLA_GEMM_NAME(c), yla::c8)
