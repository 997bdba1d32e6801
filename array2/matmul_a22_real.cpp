// MATMUL of two matrices, the kind pairs of integers and reals with at least one real, but the
// kernel-backed r4r4 and r8r8 (one class of pairs per source, so that they compile side by side).
#include "array2/matmul.hpp"

YLA_PAIRS_REAL(YLA_MATMUL_A22_ENTRY)
