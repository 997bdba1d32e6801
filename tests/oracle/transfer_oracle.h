// gfortran's TRANSFER, reached through routines with C binding, for comparison.
#pragma once

#include <cstdint>

extern "C" {

// TRANSFER of a dense n1 by n2 INTEGER(2) array to CHARACTER(mlen) elements: with an array
// MOLD (SIZE present when size >= 0; *nres receives the element count), or a scalar MOLD
// (mlen bytes). res receives the result's bytes.
void oracle_transfer2_array(const std::int16_t* src, std::int32_t n1, std::int32_t n2,
                            std::int32_t mlen, std::int32_t size, char* res, std::int32_t* nres);
void oracle_transfer2_scalar(const std::int16_t* src, std::int32_t n1, std::int32_t n2,
                             std::int32_t mlen, char* res);

}  // extern "C"
