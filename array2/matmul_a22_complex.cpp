// MATMUL of two matrices with a complex operand, but the kernel-backed same-kind pairs (the
// heaviest share of the members, compiled apart from matmul_a22.cpp).
#include "array2/matmul.hpp"

YLA_PAIRS_COMPLEX(YLA_MATMUL_A22_ENTRY)
