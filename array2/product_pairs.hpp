// The ordered kind pairs (first operand's kind, second operand's kind) of DOT_PRODUCT and
// MATMUL, by the class of their element arithmetic. Macros only; included by member tables.
#pragma once

// Two integers (16 pairs).
#define YLA_PAIRS_INTEGER(X)                                                                \
  X(i1, i1)                                                                                 \
  X(i1, i2)                                                                                 \
  X(i1, i4) X(i1, i8) X(i2, i1) X(i2, i2) X(i2, i4) X(i2, i8) X(i4, i1) X(i4, i2) X(i4, i4) \
      X(i4, i8) X(i8, i1) X(i8, i2) X(i8, i4) X(i8, i8)

// Integers and reals, at least one real, without the same-kind r4r4 and r8r8 (31 pairs).
#define YLA_PAIRS_REAL(X)                                                                          \
  X(i1, r4)                                                                                        \
  X(i2, r4)                                                                                        \
  X(i4, r4) X(i8, r4) X(r4, i1) X(r4, i2) X(r4, i4) X(r4, i8) X(i1, r8) X(i2, r8) X(i4, r8)        \
      X(i8, r8) X(r8, i1) X(r8, i2) X(r8, i4) X(r8, i8) X(r4, r8) X(r8, r4) X(i1, r16) X(i2, r16)  \
          X(i4, r16) X(i8, r16) X(r4, r16) X(r8, r16) X(r16, r16) X(r16, i1) X(r16, i2) X(r16, i4) \
              X(r16, i8) X(r16, r4) X(r16, r8)

// At least one complex operand, without the same-kind c8c8 and c16c16 (49 pairs).
#define YLA_PAIRS_COMPLEX(X)                                                                      \
  X(c8, i1)                                                                                       \
  X(c8, i2)                                                                                       \
  X(c8, i4) X(c8, i8) X(c8, r4) X(c8, r8) X(c8, r16) X(c8, c16) X(c8, c32) X(c16, i1) X(c16, i2)  \
      X(c16, i4) X(c16, i8) X(c16, r4) X(c16, r8) X(c16, r16) X(c16, c8) X(c16, c32) X(c32, i1)   \
          X(c32, i2) X(c32, i4) X(c32, i8) X(c32, r4) X(c32, r8) X(c32, r16) X(c32, c8)           \
              X(c32, c16) X(c32, c32) X(i1, c8) X(i2, c8) X(i4, c8) X(i8, c8) X(r4, c8) X(r8, c8) \
                  X(r16, c8) X(i1, c16) X(i2, c16) X(i4, c16) X(i8, c16) X(r4, c16) X(r8, c16)    \
                      X(r16, c16) X(i1, c32) X(i2, c32) X(i4, c32) X(i8, c32) X(r4, c32)          \
                          X(r8, c32) X(r16, c32)

// Two logicals (16 pairs).
#define YLA_PAIRS_LOGICAL(X)                                                                \
  X(l1, l1)                                                                                 \
  X(l1, l2)                                                                                 \
  X(l1, l4) X(l1, l8) X(l2, l1) X(l2, l2) X(l2, l4) X(l2, l8) X(l4, l1) X(l4, l2) X(l4, l4) \
      X(l4, l8) X(l8, l1) X(l8, l2) X(l8, l4) X(l8, l8)

// The four same-kind pairs that the kernel layer serves wherever it has a member for them.
#define YLA_PAIRS_SAME_KIND(X) X(r4, r4) X(r8, r8) X(c8, c8) X(c16, c16)

// The 112 pairs computed with the library's own element loops in every product form.
#define YLA_PAIRS_GENERIC(X) \
  YLA_PAIRS_INTEGER(X) YLA_PAIRS_REAL(X) YLA_PAIRS_COMPLEX(X) YLA_PAIRS_LOGICAL(X)
