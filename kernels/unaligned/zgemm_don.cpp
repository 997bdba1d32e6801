// COMPLEX(8) matrix-matrix product on 4-byte-aligned data.
#include "kernels/unaligned/gemm_unaligned.hpp"

YLA_GEMM_DON(__f___qv_zgemm_don_, yla::unaligned::zval)
