// Member lists of the families that take a LOGICAL MASK array: every (rank, kind) pair for
// ranks 1..7 and kinds l1, l2, l4, l8. Macros only, so that member tables can include it.
#pragma once

#include "common/members.hpp"

#define YLA_MASK_KINDS_OF_RANK(N, X) YLA_LOGICAL_KINDS(X, N)
#define YLA_RANKS_1_7_BY_MASK_KIND(X)                                                    \
  YLA_MASK_KINDS_OF_RANK(1, X)                                                           \
  YLA_MASK_KINDS_OF_RANK(2, X)                                                           \
  YLA_MASK_KINDS_OF_RANK(3, X) YLA_MASK_KINDS_OF_RANK(4, X) YLA_MASK_KINDS_OF_RANK(5, X) \
      YLA_MASK_KINDS_OF_RANK(6, X) YLA_MASK_KINDS_OF_RANK(7, X)
