// The exported GEMM entry point of this precision.
#include "kernels/blas_entry.hpp"
#include "kernels/blas_members.hpp"

YLA_GEMM_ENTRY(YLA_GEMM_NAME(d), double)
