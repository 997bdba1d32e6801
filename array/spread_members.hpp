// SPREAD: a scalar SOURCE and SOURCE arrays of ranks 1..6 (results of ranks 1..7).
#include "common/members.hpp"

#define YLA_SPREAD_S __f_spread
#define YLA_SPREAD_A(N) __f_spread_a##N

#define YLA_SPREAD_A_EXPORT(N) YLA_V11(YLA_SPREAD_A(N))

#ifdef YLA_EXPORT_LIST
YLA_V11(YLA_SPREAD_S)
YLA_RANKS_1_6(YLA_SPREAD_A_EXPORT)
#endif
