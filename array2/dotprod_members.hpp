// DOT_PRODUCT of two rank-1 arrays: the 112 members computed with the library's own loops, one
// per ordered pair of kinds (the same-kind r4r4, r8r8, c8c8 and c16c16 are kernel-backed).
#include "array2/product_pairs.hpp"

#define YLA_DOTPROD(a, b) __f_dotprod_s1_##a##b

#define YLA_DOTPROD_EXPORT(a, b) YLA_V11(YLA_DOTPROD(a, b))

#ifdef YLA_EXPORT_LIST
YLA_PAIRS_GENERIC(YLA_DOTPROD_EXPORT)
#endif
