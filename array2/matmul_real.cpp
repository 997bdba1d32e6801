// MATMUL of the kind pairs of integers and reals with at least one real, in every form, and the
// vector by matrix form of r4r4 and r8r8 (their other forms are kernel-backed).
#include "array2/matmul.hpp"

YLA_PAIRS_REAL(YLA_MATMUL_FORMS)
YLA_MATMUL_A12_ENTRY(r4, r4)
YLA_MATMUL_A12_ENTRY(r8, r8)
