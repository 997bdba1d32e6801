// Helpers for member tables. A family's table lists its members as X-macro tuples; the same
// table stamps out the extern "C" entries and, through YLA_EXPORT_LIST, the version script.
#pragma once

// Ranks 1..7 and 2..7.
#define YLA_RANKS_1_7(X) X(1) X(2) X(3) X(4) X(5) X(6) X(7)
#define YLA_RANKS_2_7(X) X(2) X(3) X(4) X(5) X(6) X(7)
#define YLA_RANKS_1_6(X) X(1) X(2) X(3) X(4) X(5) X(6)

// Logical kinds: (code, element type).
#define YLA_LOGICAL_KINDS(X, ...) \
  X(__VA_ARGS__, l1) X(__VA_ARGS__, l2) X(__VA_ARGS__, l4) X(__VA_ARGS__, l8)

#define YLA_CAT(a, b) YLA_CAT_(a, b)
#define YLA_CAT_(a, b) a##b
