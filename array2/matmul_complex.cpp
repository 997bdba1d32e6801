// MATMUL of the kind pairs with a complex operand, in every form, and the vector by matrix form
// of c8c8 and c16c16 (their other forms are kernel-backed).
#include "array2/matmul.hpp"

YLA_PAIRS_COMPLEX(YLA_MATMUL_FORMS)
YLA_MATMUL_A12_ENTRY(c8, c8)
YLA_MATMUL_A12_ENTRY(c16, c16)
