// gfortran's SPREAD, reached through routines with C binding, for comparison.
#pragma once

#include <cstdint>

extern "C" {

// SPREAD of a dense REAL(8) vector of n elements or matrix of n1 by n2; the result is written
// densely in array element order to res, which must hold all of it.
void oracle_spread1(const double* src, std::int32_t n, std::int32_t dim, std::int32_t ncopies,
                    double* res);
void oracle_spread2(const double* src, std::int32_t n1, std::int32_t n2, std::int32_t dim,
                    std::int32_t ncopies, double* res);

// The same into a freshly allocated array that is freed again; returns its last element.
double oracle_spread1_fresh(const double* src, std::int32_t n, std::int32_t dim,
                            std::int32_t ncopies);
double oracle_spread2_fresh(const double* src, std::int32_t n1, std::int32_t n2, std::int32_t dim,
                            std::int32_t ncopies);

}  // extern "C"
