// ALL, ANY and COUNT: the rank-1 kernels (s1), and for ranks 2..7 the whole-array members (s<N>)
// and the members along a dimension (a<N>), each for the four logical kinds.
#include "common/members.hpp"

#define YLA_ALL_S(N, k) __f_all_s##N##_##k
#define YLA_ANY_S(N, k) __f_any_s##N##_##k
#define YLA_COUNT_S(N, k) __f_count_s##N##_##k
#define YLA_ALL_A(N, k) __f_all_a##N##_##k
#define YLA_ANY_A(N, k) __f_any_a##N##_##k
#define YLA_COUNT_A(N, k) __f_count_a##N##_##k

#define YLA_REDUCTION_S_EXPORTS(N, k) \
  YLA_V11(YLA_ALL_S(N, k)) YLA_V11(YLA_ANY_S(N, k)) YLA_V11(YLA_COUNT_S(N, k))
#define YLA_REDUCTION_EXPORTS_K(N, k) \
  YLA_REDUCTION_S_EXPORTS(N, k)       \
  YLA_V11(YLA_ALL_A(N, k)) YLA_V11(YLA_ANY_A(N, k)) YLA_V11(YLA_COUNT_A(N, k))
#define YLA_REDUCTION_EXPORTS(N) YLA_LOGICAL_KINDS(YLA_REDUCTION_EXPORTS_K, N)

#ifdef YLA_EXPORT_LIST
YLA_LOGICAL_KINDS(YLA_REDUCTION_S_EXPORTS, 1)
YLA_RANKS_2_7(YLA_REDUCTION_EXPORTS)
#endif
