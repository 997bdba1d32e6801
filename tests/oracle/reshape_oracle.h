// gfortran's RESHAPE, reached through routines with C binding, for comparison.
#pragma once

#include <cstdint>

extern "C" {

// RESHAPE(src(1:ns), shape(1:m), PAD=pad(1:np), ORDER=order(1:m)) of REAL(8) data, written
// densely in array element order to res, which must hold PRODUCT(shape) elements. order and
// pad may be null (absent).
void oracle_reshape(std::int32_t ns, const double* src, std::int32_t m, const std::int32_t* shape,
                    const std::int32_t* order, std::int32_t np, const double* pad, double* res);

// RESHAPE of a dense n1 by n2 REAL(8) array to a fresh rank-2 or rank-3 result, with ORDER
// unless order is null; returns the result's last element.
double oracle_reshape2_fresh(std::int32_t n1, std::int32_t n2, const double* src,
                             const std::int32_t* shape, const std::int32_t* order);
double oracle_reshape3_fresh(std::int32_t n1, std::int32_t n2, const double* src,
                             const std::int32_t* shape, const std::int32_t* order);

}  // extern "C"
