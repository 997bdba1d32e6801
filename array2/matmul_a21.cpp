// MATMUL of a matrix by a vector, every kind pair but the kernel-backed same-kind ones.
#include "array2/matmul.hpp"

YLA_PAIRS_GENERIC(YLA_MATMUL_A21_ENTRY)
