// ALLOCATED, LBOUND, UBOUND and SIZE: thirteen members per rank, ranks 1..7.
#include "common/members.hpp"

// In these names _a marks a whole-array bounds result, _s a scalar result, _i8 an INTEGER(8)
// result, and N is the rank pasted in.
#define YLA_ALLOCATED(N) __f_allocated_s##N
#define YLA_LBOUND_A(N) __f_lbound_a##N
#define YLA_LBOUND_A_I8(N) __f_lbound_a##N##_i8
#define YLA_LBOUND_S(N) __f_lbound_s##N
#define YLA_LBOUND_S_I8(N) __f_lbound_s##N##_i8
#define YLA_UBOUND_A(N) __f_ubound_a##N
#define YLA_UBOUND_A_I8(N) __f_ubound_a##N##_i8
#define YLA_UBOUND_S(N) __f_ubound_s##N
#define YLA_UBOUND_S_I8(N) __f_ubound_s##N##_i8
#define YLA_SIZE(N) __f_size_s##N
#define YLA_SIZE_D(N) __f_size_d_s##N
#define YLA_SIZEI8(N) __f_sizei8_s##N##_i8
#define YLA_SIZEI8_D(N) __f_sizei8_d_s##N##_i8

// Names the same thirteen members of one rank that YLA_INQUIRY_ENTRIES defines, each wrapped in
// YLA_V11 for the export list.
#define YLA_INQUIRY_EXPORTS(N)                                                          \
  YLA_V11(YLA_ALLOCATED(N)) YLA_V11(YLA_LBOUND_A(N)) YLA_V11(YLA_LBOUND_A_I8(N))        \
  YLA_V11(YLA_LBOUND_S(N)) YLA_V11(YLA_LBOUND_S_I8(N)) YLA_V11(YLA_UBOUND_A(N))         \
  YLA_V11(YLA_UBOUND_A_I8(N)) YLA_V11(YLA_UBOUND_S(N)) YLA_V11(YLA_UBOUND_S_I8(N))      \
  YLA_V11(YLA_SIZE(N)) YLA_V11(YLA_SIZE_D(N)) YLA_V11(YLA_SIZEI8(N)) YLA_V11(YLA_SIZEI8_D(N))

#ifdef YLA_EXPORT_LIST
// This list is expanded only when YLA_EXPORT_LIST is defined, once per rank from 1 through 7.
YLA_RANKS_1_7(YLA_INQUIRY_EXPORTS)
#endif
