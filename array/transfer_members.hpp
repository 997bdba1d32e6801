// TRANSFER: scalar results (s), rank-1 results sized by the lengths (a) or by SIZE (sz_a), each
// for a scalar SOURCE (no digit) and for SOURCE arrays of ranks 1..7.
#include "common/members.hpp"

#define YLA_TRANSFER_S __f_transfer_s
#define YLA_TRANSFER_A __f_transfer_a
#define YLA_TRANSFER_SZ_A __f_transfer_sz_a
#define YLA_TRANSFER_S_N(N) __f_transfer_s##N
#define YLA_TRANSFER_A_N(N) __f_transfer_a##N
#define YLA_TRANSFER_SZ_A_N(N) __f_transfer_sz_a##N

#define YLA_TRANSFER_EXPORTS(N) \
  YLA_V11(YLA_TRANSFER_S_N(N)) YLA_V11(YLA_TRANSFER_A_N(N)) YLA_V11(YLA_TRANSFER_SZ_A_N(N))

#ifdef YLA_EXPORT_LIST
YLA_V11(YLA_TRANSFER_S)
YLA_V11(YLA_TRANSFER_A) YLA_V11(YLA_TRANSFER_SZ_A) YLA_RANKS_1_7(YLA_TRANSFER_EXPORTS)
#endif
