// MATMUL computed with the library's own loops: a vector by a matrix (a12, all 116 kind pairs),
// a matrix by a vector (a21) and a matrix by a matrix (a22), each of these two for the 112 pairs
// that the kernel layer does not serve.
#include "array2/product_pairs.hpp"

#define YLA_MATMUL_A12(a, b) __f_matmul_a12_##a##b
#define YLA_MATMUL_A21(a, b) __f_matmul_a21_##a##b
#define YLA_MATMUL_A22(a, b) __f_matmul_a22_##a##b

#define YLA_MATMUL_A12_EXPORT(a, b) YLA_V11(YLA_MATMUL_A12(a, b))
#define YLA_MATMUL_A21_EXPORT(a, b) YLA_V11(YLA_MATMUL_A21(a, b))
#define YLA_MATMUL_A22_EXPORT(a, b) YLA_V11(YLA_MATMUL_A22(a, b))

#ifdef YLA_EXPORT_LIST
YLA_PAIRS_GENERIC(YLA_MATMUL_A12_EXPORT)
YLA_PAIRS_SAME_KIND(YLA_MATMUL_A12_EXPORT)
YLA_PAIRS_GENERIC(YLA_MATMUL_A21_EXPORT)
YLA_PAIRS_GENERIC(YLA_MATMUL_A22_EXPORT)
#endif
