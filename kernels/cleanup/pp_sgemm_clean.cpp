// The four REAL(4) GEMM clean-up kernels (see cleanup_core.hpp). They share one set of leaves,
// which the transpositions only feed with other strides, so they are compiled together.
#include "kernels/cleanup/cleanup_core.hpp"

YLA_CLEAN_KERNELS(s, float)
