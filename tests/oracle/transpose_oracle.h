// gfortran's TRANSPOSE, reached through routines with C binding.
#pragma once

#include <cstdint>

extern "C" {

// b (n by m) = TRANSPOSE(a (m by n)), both dense.
void oracle_transpose_i1(int m, int n, const void* a, void* b);
void oracle_transpose_i2(int m, int n, const void* a, void* b);
void oracle_transpose_r4(int m, int n, const void* a, void* b);
void oracle_transpose_r8(int m, int n, const void* a, void* b);
void oracle_transpose_c16(int m, int n, const void* a, void* b);

// A fresh malloc'd n by m result of TRANSPOSE(a(1:m:step, :)) for the lda by n array a; the
// caller frees it.
void* oracle_transpose_new_r8(int m, int n, int lda, int step, const double* a);
void* oracle_transpose_new_r4(int m, int n, int lda, int step, const float* a);

}  // extern "C"
