// TRANSPOSE: one rank-2 member for every element type, and its twin with the first two
// arguments exchanged.
#include "common/members.hpp"

#define YLA_TRANSPOSE __f_transpose_a2
#define YLA_ARRAY_TRANSPOSE __f_array_transpose_rank_2

#ifdef YLA_EXPORT_LIST
YLA_V11(YLA_TRANSPOSE)
YLA_V11(YLA_ARRAY_TRANSPOSE)
#endif
