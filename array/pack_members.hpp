// PACK without VECTOR (a<N>) and with VECTOR (v_a<N>), each under a scalar MASK (no kind code)
// or an array MASK of kind l1, l2, l4 or l8.
#include "array/mask_kinds.hpp"

#define YLA_PACK(N) __f_pack_a##N
#define YLA_PACK_L(N, k) __f_pack_a##N##_##k
#define YLA_PACK_V(N) __f_pack_v_a##N
#define YLA_PACK_V_L(N, k) __f_pack_v_a##N##_##k

#define YLA_PACK_ARRAY_MASK(X) YLA_RANKS_1_7_BY_MASK_KIND(X)

#define YLA_PACK_EXPORT_SCALAR_MASK(N) YLA_V11(YLA_PACK(N)) YLA_V11(YLA_PACK_V(N))
#define YLA_PACK_EXPORT_ARRAY_MASK(N, k) YLA_V11(YLA_PACK_L(N, k)) YLA_V11(YLA_PACK_V_L(N, k))

#ifdef YLA_EXPORT_LIST
YLA_RANKS_1_7(YLA_PACK_EXPORT_SCALAR_MASK)
YLA_PACK_ARRAY_MASK(YLA_PACK_EXPORT_ARRAY_MASK)
#endif
