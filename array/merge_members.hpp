// MERGE: all three arguments scalars; two array sources under a scalar MASK (a<N>) or an array
// MASK (a<N>_l<k>); one array source and one scalar source (as: TSOURCE the array, sa: FSOURCE
// the array) under a scalar or an array MASK; two scalar sources under an array MASK (ss).
#include "array/mask_kinds.hpp"

#define YLA_MERGE_S __f_merge
#define YLA_MERGE_A(N) __f_merge_a##N
#define YLA_MERGE_A_L(N, k) __f_merge_a##N##_##k
#define YLA_MERGE_AS(N) __f_merge_as_a##N
#define YLA_MERGE_AS_L(N, k) __f_merge_as_a##N##_##k
#define YLA_MERGE_SA(N) __f_merge_sa_a##N
#define YLA_MERGE_SA_L(N, k) __f_merge_sa_a##N##_##k
#define YLA_MERGE_SS_L(N, k) __f_merge_ss_a##N##_##k

// Members by MASK kind (scalar MASK: the rank alone).
#define YLA_MERGE_SCALAR_MASK(X) YLA_RANKS_1_7(X)
#define YLA_MERGE_ARRAY_MASK(X) YLA_RANKS_1_7_BY_MASK_KIND(X)

#define YLA_MERGE_EXPORT_SCALAR_MASK(N) \
  YLA_V11(YLA_MERGE_A(N)) YLA_V11(YLA_MERGE_AS(N)) YLA_V11(YLA_MERGE_SA(N))
#define YLA_MERGE_EXPORT_ARRAY_MASK(N, k) \
  YLA_V11(YLA_MERGE_A_L(N, k))            \
  YLA_V11(YLA_MERGE_AS_L(N, k)) YLA_V11(YLA_MERGE_SA_L(N, k)) YLA_V11(YLA_MERGE_SS_L(N, k))

#ifdef YLA_EXPORT_LIST
YLA_V11(YLA_MERGE_S)
YLA_MERGE_SCALAR_MASK(YLA_MERGE_EXPORT_SCALAR_MASK)
YLA_MERGE_ARRAY_MASK(YLA_MERGE_EXPORT_ARRAY_MASK)
#endif
