// gfortran's CSHIFT and EOSHIFT, reached through routines with C binding.
#pragma once

#include <cstdint>

extern "C" {

// The forms: CSHIFT with an array or a scalar SHIFT, EOSHIFT with SHIFT and BOUNDARY each an
// array or a scalar.
enum oracle_shift_form {
  oracle_cshift_a = 0,
  oracle_cshift_s = 1,
  oracle_eoshift_aa = 2,
  oracle_eoshift_as = 3,
  oracle_eoshift_sa = 4,
  oracle_eoshift_ss = 5,
};

// res = the form's intrinsic of the dense n1 by n2 by n3 REAL(8) array a along dim. Array SHIFT
// and BOUNDARY arguments (shift, bnd) are dense with a's shape without dim; scalar ones are sval
// and bval; the unused ones are not read, but shift and bnd must point to one element at least.
void oracle_shift3(int form, int n1, int n2, int n3, const double* a, const std::int64_t* shift,
                   std::int64_t sval, const double* bnd, double bval, int dim, double* res);

// res = CSHIFT(a, sval) (form 1) or EOSHIFT(a, sval, bval) (form 5) of a dense vector of n.
void oracle_shift1(int form, int n, const double* a, std::int64_t sval, double bval, double* res);

// Forms 0, 1, 2 and 5 into a freshly allocated result that is freed again; returns its last
// element. The rank-2 array is n1 by n2 (n3 unused), the rank-3 one is shifted along dim 3.
double oracle_shift2_fresh_r8(int form, int n1, int n2, int n3, const double* a,
                              const std::int64_t* shift, std::int64_t sval, const double* bnd,
                              double bval, int dim);
std::int32_t oracle_shift3_fresh_i4(int form, int n1, int n2, int n3, const std::int32_t* a,
                                    const std::int64_t* shift, std::int64_t sval,
                                    const std::int32_t* bnd, std::int32_t bval, int dim);

}  // extern "C"
