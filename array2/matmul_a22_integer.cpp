// MATMUL of two matrices, the kind pairs of two integers (one class of pairs per source, so
// that they compile side by side).
#include "array2/matmul.hpp"

YLA_PAIRS_INTEGER(YLA_MATMUL_A22_ENTRY)
