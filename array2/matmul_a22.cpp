// MATMUL of two matrices, every kind pair but the kernel-backed same-kind ones.
#include "array2/matmul.hpp"

YLA_PAIRS_GENERIC(YLA_MATMUL_A22_ENTRY)
