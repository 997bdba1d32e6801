// MATMUL of two same-kind REAL or COMPLEX matrices through the GEMM entry points.
#include "kernels/backed/kernel_backed.hpp"
#include "kernels/backed/kernel_backed_members.hpp"

#define YLA_KB_A22_ENTRY(k)                                                        \
  YLA_EXPORT void YLA_KB_MATMUL_A22(k)(yla::word_t * result, const yla::word_t* a, \
                                       const yla::word_t* b) {                     \
    yla::backed::matmul_a22<yla::k>(result, a, b);                                 \
  }
YLA_KERNEL_BACKED_KINDS(YLA_KB_A22_ENTRY)
