// UNPACK with an array FIELD (a<N>_l<k>) and with a scalar FIELD (s_a<N>_l<k>), for MASK of
// rank 1..7 and kind l1, l2, l4 or l8.
#include "array/mask_kinds.hpp"

#define YLA_UNPACK(N, k) __f_unpack_a##N##_##k
#define YLA_UNPACK_S(N, k) __f_unpack_s_a##N##_##k

#define YLA_UNPACK_MEMBERS(X) YLA_RANKS_1_7_BY_MASK_KIND(X)

#define YLA_UNPACK_EXPORT(N, k) YLA_V11(YLA_UNPACK(N, k)) YLA_V11(YLA_UNPACK_S(N, k))

#ifdef YLA_EXPORT_LIST
YLA_UNPACK_MEMBERS(YLA_UNPACK_EXPORT)
#endif
