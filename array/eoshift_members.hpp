// EOSHIFT, by the forms of SHIFT and BOUNDARY: both arrays (aa), an array SHIFT and a scalar
// BOUNDARY (as), each for ranks 2..7 and SHIFT kinds i1..i8; a scalar SHIFT and an array
// BOUNDARY (sa, ranks 2..7) and both scalars (ss, ranks 1..7), each for SHIFT kinds i4 and i8.
#include "array/shift_kinds.hpp"

#define YLA_EOSHIFT_AA(N, k) __f_eoshift_aa_a##N##_##k
#define YLA_EOSHIFT_AS(N, k) __f_eoshift_as_a##N##_##k
#define YLA_EOSHIFT_SA(N, k) __f_eoshift_sa_a##N##_##k
#define YLA_EOSHIFT_SS(N, k) __f_eoshift_ss_a##N##_##k

#define YLA_EOSHIFT_AA_MEMBERS(X) YLA_SHIFT_RANKS_2_7(YLA_SHIFT_ARRAY_KINDS, X)
#define YLA_EOSHIFT_AS_MEMBERS(X) YLA_SHIFT_RANKS_2_7(YLA_SHIFT_ARRAY_KINDS, X)
#define YLA_EOSHIFT_SA_MEMBERS(X) YLA_SHIFT_RANKS_2_7(YLA_SHIFT_SCALAR_KINDS, X)
#define YLA_EOSHIFT_SS_MEMBERS(X) YLA_SHIFT_RANKS_1_7(YLA_SHIFT_SCALAR_KINDS, X)

#ifdef YLA_EXPORT_LIST
#define YLA_EOSHIFT_AA_EXPORT(N, k) YLA_V11(YLA_EOSHIFT_AA(N, k))
#define YLA_EOSHIFT_AS_EXPORT(N, k) YLA_V11(YLA_EOSHIFT_AS(N, k))
#define YLA_EOSHIFT_SA_EXPORT(N, k) YLA_V11(YLA_EOSHIFT_SA(N, k))
#define YLA_EOSHIFT_SS_EXPORT(N, k) YLA_V11(YLA_EOSHIFT_SS(N, k))
YLA_EOSHIFT_AA_MEMBERS(YLA_EOSHIFT_AA_EXPORT)
YLA_EOSHIFT_AS_MEMBERS(YLA_EOSHIFT_AS_EXPORT)
YLA_EOSHIFT_SA_MEMBERS(YLA_EOSHIFT_SA_EXPORT)
YLA_EOSHIFT_SS_MEMBERS(YLA_EOSHIFT_SS_EXPORT)
#endif
