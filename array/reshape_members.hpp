// RESHAPE: four forms (plain, ORDER, PAD, PAD and ORDER), each with one member per SOURCE rank N
// and result rank M, both 1..7. One member serves every element type and every integer kind of
// SHAPE and ORDER. The first digit of a name is N, the second M.
#include "common/members.hpp"

#define YLA_RESHAPE(N, M) __f_reshape_a##N##M
#define YLA_RESHAPE_O(N, M) __f_reshape_o_a##N##M
#define YLA_RESHAPE_P(N, M) __f_reshape_p_a##N##M
#define YLA_RESHAPE_PO(N, M) __f_reshape_po_a##N##M

// Every (N, M) pair, N slowest.
#define YLA_RESHAPE_ROW(X, N) X(N, 1) X(N, 2) X(N, 3) X(N, 4) X(N, 5) X(N, 6) X(N, 7)
#define YLA_RESHAPE_PAIRS(X)                                                              \
  YLA_RESHAPE_ROW(X, 1)                                                                   \
  YLA_RESHAPE_ROW(X, 2) YLA_RESHAPE_ROW(X, 3) YLA_RESHAPE_ROW(X, 4) YLA_RESHAPE_ROW(X, 5) \
      YLA_RESHAPE_ROW(X, 6) YLA_RESHAPE_ROW(X, 7)

#define YLA_RESHAPE_EXPORTS(N, M) \
  YLA_V11(YLA_RESHAPE(N, M))      \
  YLA_V11(YLA_RESHAPE_O(N, M)) YLA_V11(YLA_RESHAPE_P(N, M)) YLA_V11(YLA_RESHAPE_PO(N, M))

#ifdef YLA_EXPORT_LIST
YLA_RESHAPE_PAIRS(YLA_RESHAPE_EXPORTS)
#endif
