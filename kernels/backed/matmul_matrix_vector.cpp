// MATMUL of a same-kind REAL or COMPLEX matrix and vector through the GEMV entry points.
#include "kernels/backed/kernel_backed.hpp"
#include "kernels/backed/kernel_backed_members.hpp"

#define YLA_KB_A21_ENTRY(k)                                                        \
  YLA_EXPORT void YLA_KB_MATMUL_A21(k)(yla::word_t * result, const yla::word_t* a, \
                                       const yla::word_t* x) {                     \
    yla::backed::matmul_a21<yla::k>(result, a, x);                                 \
  }
YLA_KERNEL_BACKED_KINDS(YLA_KB_A21_ENTRY)
