// Ranks and SHIFT kinds of the CSHIFT and EOSHIFT member tables. K(X, N) expands X(N, kind) for
// each SHIFT kind of one rank.
#pragma once

#include "common/members.hpp"

#define YLA_SHIFT_ARRAY_KINDS(X, N) X(N, i1) X(N, i2) X(N, i4) X(N, i8)
#define YLA_SHIFT_SCALAR_KINDS(X, N) X(N, i4) X(N, i8)
#define YLA_SHIFT_RANKS_2_7(K, X) K(X, 2) K(X, 3) K(X, 4) K(X, 5) K(X, 6) K(X, 7)
#define YLA_SHIFT_RANKS_1_7(K, X) K(X, 1) YLA_SHIFT_RANKS_2_7(K, X)
