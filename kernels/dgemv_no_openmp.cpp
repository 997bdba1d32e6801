// The exported GEMV entry point of this precision.
#include "kernels/blas_entry.hpp"
#include "kernels/blas_members.hpp"

YLA_GEMV_ENTRY(YLA_GEMV_NAME(d), double)
