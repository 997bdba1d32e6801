// MATMUL of a vector by a matrix, every kind pair, the same-kind ones included.
#include "array2/matmul.hpp"

YLA_PAIRS_GENERIC(YLA_MATMUL_A12_ENTRY)
YLA_PAIRS_SAME_KIND(YLA_MATMUL_A12_ENTRY)
