// gfortran's MERGE, PACK and UNPACK, reached through routines with C binding, for comparison.
#pragma once

#include <cstdint>

extern "C" {

// On dense rank-3 REAL(8) arrays a, b of extents e[0..2] and a LOGICAL(k) mask of that shape:
// op 0 MERGE(a, b, mask), 1 PACK(a, mask), 2 PACK(a, mask, v), 3 UNPACK(v, mask, b), v holding
// nv elements. The result goes densely in array element order to r, its size to *n.
void oracle_masked3_l1(std::int32_t op, const std::int32_t* e, const void* mask, const double* a,
                       const double* b, std::int32_t nv, const double* v, double* r,
                       std::int32_t* n);
void oracle_masked3_l2(std::int32_t op, const std::int32_t* e, const void* mask, const double* a,
                       const double* b, std::int32_t nv, const double* v, double* r,
                       std::int32_t* n);
void oracle_masked3_l4(std::int32_t op, const std::int32_t* e, const void* mask, const double* a,
                       const double* b, std::int32_t nv, const double* v, double* r,
                       std::int32_t* n);
void oracle_masked3_l8(std::int32_t op, const std::int32_t* e, const void* mask, const double* a,
                       const double* b, std::int32_t nv, const double* v, double* r,
                       std::int32_t* n);

// Fresh results under a LOGICAL(4) mask, freed again; each returns the result's last element
// (0 for an empty PACK).
double oracle_merge2_fresh(std::int32_t n1, std::int32_t n2, const double* t, const double* f,
                           const std::uint32_t* mask);
double oracle_pack1_fresh(std::int32_t n, const double* a, const std::uint32_t* mask);
double oracle_unpack1_fresh(std::int32_t n, std::int32_t nv, const double* v,
                            const std::uint32_t* mask, const double* f);

}  // extern "C"
