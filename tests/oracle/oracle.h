// gfortran's own intrinsics, reached through routines with C binding, for comparison.
#pragma once

#include <cstdint>

extern "C" {

// LBOUND, UBOUND and SIZE (kind 8) of a rank-3 array allocated as
// a(lo(1):lo(1)+ext(1)-1, lo(2):..., lo(3):...).
void oracle_bounds3(const std::int64_t* lo, const std::int64_t* ext, std::int64_t* lb,
                    std::int64_t* ub, std::int64_t* size);

}  // extern "C"
