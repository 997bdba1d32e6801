// The member table of the kernel-backed MATMUL and DOT_PRODUCT family.
//
// MATMUL (matrix by matrix, matrix by vector) and DOT_PRODUCT of two REAL(4), REAL(8),
// COMPLEX(4) or COMPLEX(8) operands of the same kind, computed by the kernel layer.
#include "common/members.hpp"

#define YLA_KERNEL_BACKED_KINDS(X) X(r4) X(r8) X(c8) X(c16)
#define YLA_KB_MATMUL_A22(k) __f_matmul_a22_##k##k
#define YLA_KB_MATMUL_A21(k) __f_matmul_a21_##k##k
#define YLA_KB_DOTPROD(k) __f_dotprod_s1_##k##k

#define YLA_KERNEL_BACKED_EXPORT(k) \
  YLA_V11(YLA_KB_MATMUL_A22(k)) YLA_V11(YLA_KB_MATMUL_A21(k)) YLA_V11(YLA_KB_DOTPROD(k))

#ifdef YLA_EXPORT_LIST
YLA_KERNEL_BACKED_KINDS(YLA_KERNEL_BACKED_EXPORT)
#endif
