// gfortran's ALL, ANY and COUNT, reached through routines with C binding, for comparison.
#pragma once

#include <cstdint>

extern "C" {

// On a dense rank-3 LOGICAL(k) array of extents e[0..2]: op 0 ALL, 1 ANY, 2 COUNT; dim 0 for
// the whole array, else the dimension. ALL and ANY write LOGICAL(k) values to l, COUNT writes
// INTEGER(4) values to c; results along a dimension come back densely in array element order.
void oracle_reduce3_l1(std::int32_t op, const std::int32_t* e, const void* mask, std::int32_t dim,
                       void* l, std::int32_t* c);
void oracle_reduce3_l2(std::int32_t op, const std::int32_t* e, const void* mask, std::int32_t dim,
                       void* l, std::int32_t* c);
void oracle_reduce3_l4(std::int32_t op, const std::int32_t* e, const void* mask, std::int32_t dim,
                       void* l, std::int32_t* c);
void oracle_reduce3_l8(std::int32_t op, const std::int32_t* e, const void* mask, std::int32_t dim,
                       void* l, std::int32_t* c);

}  // extern "C"
