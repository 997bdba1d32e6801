// MATMUL of two matrices, the kind pairs of two logicals (one class of pairs per source, so
// that they compile side by side).
#include "array2/matmul.hpp"

YLA_PAIRS_LOGICAL(YLA_MATMUL_A22_ENTRY)
