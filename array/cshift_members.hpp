// CSHIFT: an array SHIFT (a<N>, ranks 2..7, SHIFT kinds i1..i8) and a scalar SHIFT (s_a<N>,
// ranks 1..7, SHIFT kinds i4 and i8).
#include "array/shift_kinds.hpp"

#define YLA_CSHIFT_A(N, k) __f_cshift_a##N##_##k
#define YLA_CSHIFT_S(N, k) __f_cshift_s_a##N##_##k

#define YLA_CSHIFT_A_MEMBERS(X) YLA_SHIFT_RANKS_2_7(YLA_SHIFT_ARRAY_KINDS, X)
#define YLA_CSHIFT_S_MEMBERS(X) YLA_SHIFT_RANKS_1_7(YLA_SHIFT_SCALAR_KINDS, X)

#ifdef YLA_EXPORT_LIST
#define YLA_CSHIFT_A_EXPORT(N, k) YLA_V11(YLA_CSHIFT_A(N, k))
#define YLA_CSHIFT_S_EXPORT(N, k) YLA_V11(YLA_CSHIFT_S(N, k))
YLA_CSHIFT_A_MEMBERS(YLA_CSHIFT_A_EXPORT)
YLA_CSHIFT_S_MEMBERS(YLA_CSHIFT_S_EXPORT)
#endif
