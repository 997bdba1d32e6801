// MATMUL of two matrices with a complex operand, but the kernel-backed same-kind pairs (the
// other classes are in matmul_a22_integer.cpp, matmul_a22_real.cpp and matmul_a22_logical.cpp).
#include "array2/matmul.hpp"

YLA_PAIRS_COMPLEX(YLA_MATMUL_A22_ENTRY)
