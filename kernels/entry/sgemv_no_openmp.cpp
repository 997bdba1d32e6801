// The exported GEMV entry point of this precision.
#include "kernels/entry/entry_points.hpp"
#include "kernels/entry/blas_members.hpp"

YLA_GEMV_ENTRY(YLA_GEMV_NAME(s), float)
