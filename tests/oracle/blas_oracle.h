// gfortran's MATMUL of dense REAL(8) and COMPLEX(8) matrices, reached through routines with C
// binding: c (m by n) = MATMUL(a (m by k), b (k by n)).
#pragma once

extern "C" {
void oracle_matmul_r8(int m, int k, int n, const void* a, const void* b, void* c);
void oracle_matmul_c16(int m, int k, int n, const void* a, const void* b, void* c);
}
