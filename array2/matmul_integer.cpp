// MATMUL of the kind pairs of two integers, in every form (one class of pairs per source, so
// that the classes compile side by side; the others are matmul_real.cpp, matmul_complex.cpp and
// matmul_logical.cpp).
#include "array2/matmul.hpp"

YLA_PAIRS_INTEGER(YLA_MATMUL_FORMS)
