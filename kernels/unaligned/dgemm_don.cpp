// REAL(8) matrix-matrix product on 4-byte-aligned data.
#include "kernels/unaligned/gemm_unaligned.hpp"

YLA_GEMM_DON(__f___qv_dgemm_don_, double)
