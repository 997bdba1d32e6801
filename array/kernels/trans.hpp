// The dense transposition and copy kernels behind TRANSPOSE. They take every argument by
// address, as Fortran code calls them; integers are pointer-wide (8 bytes in the 64-bit builds,
// 4 in the 32-bit one, whose copy kernels carry no _64 in their names). Internal to the library.
#pragma once

#include "common/yla.hpp"

#if UINTPTR_MAX == 0xFFFFFFFFu
#define YLA_QV_DCOPY __f___qv_dcopy_
#define YLA_QV_SCOPY __f___qv_scopy_
#else
#define YLA_QV_DCOPY __f___qv_dcopy_64_
#define YLA_QV_SCOPY __f___qv_scopy_64_
#endif

// job: "O"/"o" out of place into b, "I"/"i" in place in a, anything else does nothing.
YLA_INTERNAL void __f___qv_dtrans_(const char* job, const double* alpha, double* a,
                                   const yla::sword_t* m, const yla::sword_t* n, double* b);
YLA_INTERNAL void __f___qv_strans_(const char* job, const float* alpha, float* a,
                                   const yla::sword_t* m, const yla::sword_t* n, float* b);

// y := x, as the level-1 COPY: count elements, increments in elements.
YLA_INTERNAL void YLA_QV_DCOPY(const yla::sword_t* count, const double* x, const yla::sword_t* incx,
                               double* y, const yla::sword_t* incy);
YLA_INTERNAL void YLA_QV_SCOPY(const yla::sword_t* count, const float* x, const yla::sword_t* incx,
                               float* y, const yla::sword_t* incy);

// Bodies of the parallel clearing of the in-place bookkeeping flags: clear flags lo..hi.
YLA_INTERNAL void __f___qv_dtrans_clear_visited_unit(void* shared, yla::sword_t lo,
                                                     yla::sword_t hi);
YLA_INTERNAL void __f___qv_dtrans_clear_visited_scaled(void* shared, yla::sword_t lo,
                                                       yla::sword_t hi);
YLA_INTERNAL void __f___qv_strans_clear_visited_unit(void* shared, yla::sword_t lo,
                                                     yla::sword_t hi);
YLA_INTERNAL void __f___qv_strans_clear_visited_scaled(void* shared, yla::sword_t lo,
                                                       yla::sword_t hi);
