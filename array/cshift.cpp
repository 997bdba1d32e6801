// CSHIFT(ARRAY, SHIFT, DIM): every line of ARRAY along DIM rotated by its shift, position j of a
// result line holding position MODULO(j + s, n) of the ARRAY line. SHIFT is an array of rank N-1
// with one element per line, or one value for every line. Elements are moved as elem_len bytes.
// The skeleton is array/shift.hpp.
#include "array/cshift_members.hpp"
#include "common/kinds.hpp"
#include "array/shift.hpp"

using namespace yla;

#define YLA_CSHIFT_A_ENTRY(N, k)                                                                \
  YLA_EXPORT void YLA_CSHIFT_A(N, k)(dope_vector<N> * result, const dope_vector<N>* array,      \
                                     std::int32_t elem_len, const dope_vector<N - 1>* shift,    \
                                     std::int32_t dim) {                                        \
    shift_member<N>(shift_op::rotate, result, array, elem_len, array_shift<k>(shift), {}, dim); \
  }
#define YLA_CSHIFT_S_ENTRY(N, k)                                                              \
  YLA_EXPORT void YLA_CSHIFT_S(N, k)(dope_vector<N> * result, const dope_vector<N>* array,    \
                                     std::int32_t elem_len, k shift, std::int32_t dim) {      \
    shift_member<N>(shift_op::rotate, result, array, elem_len, scalar_shift(shift), {}, dim); \
  }
YLA_CSHIFT_A_MEMBERS(YLA_CSHIFT_A_ENTRY)
YLA_CSHIFT_S_MEMBERS(YLA_CSHIFT_S_ENTRY)
