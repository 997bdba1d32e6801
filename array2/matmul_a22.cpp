// MATMUL of two matrices, integer, real and logical kind pairs but the kernel-backed same-kind
// ones (the complex pairs are in matmul_a22_complex.cpp).
#include "array2/matmul.hpp"

YLA_PAIRS_INTEGER(YLA_MATMUL_A22_ENTRY)
YLA_PAIRS_REAL(YLA_MATMUL_A22_ENTRY)
YLA_PAIRS_LOGICAL(YLA_MATMUL_A22_ENTRY)
