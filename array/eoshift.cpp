// EOSHIFT(ARRAY, SHIFT, BOUNDARY, DIM): every line of ARRAY along DIM shifted end-off by its
// shift, position j of a result line holding position j + s of the ARRAY line when that lies in
// the line, and the line's BOUNDARY element otherwise. SHIFT is an array of rank N-1 with one
// element per line or one value for every line; BOUNDARY likewise an array of rank N-1 or one
// element (by address, read only when a position needs it). Elements are moved as elem_len
// bytes. The skeleton is array/shift.hpp.
#include "array/eoshift_members.hpp"
#include "common/kinds.hpp"
#include "array/shift.hpp"

using namespace yla;

#define YLA_EOSHIFT_AA_ENTRY(N, k)                                                             \
  YLA_EXPORT void YLA_EOSHIFT_AA(N, k)(dope_vector<N> * result, const dope_vector<N>* array,   \
                                       std::int32_t elem_len, const dope_vector<N - 1>* shift, \
                                       const dope_vector<N - 1>* boundary, std::int32_t dim) { \
    shift_member<N>(shift_op::end_off, result, array, elem_len, array_shift<k>(shift),         \
                    array_boundary(boundary), dim);                                            \
  }
#define YLA_EOSHIFT_AS_ENTRY(N, k)                                                             \
  YLA_EXPORT void YLA_EOSHIFT_AS(N, k)(dope_vector<N> * result, const dope_vector<N>* array,   \
                                       std::int32_t elem_len, const dope_vector<N - 1>* shift, \
                                       const void* boundary, std::int32_t dim) {               \
    shift_member<N>(shift_op::end_off, result, array, elem_len, array_shift<k>(shift),         \
                    scalar_boundary(boundary), dim);                                           \
  }
#define YLA_EOSHIFT_SA_ENTRY(N, k)                                                             \
  YLA_EXPORT void YLA_EOSHIFT_SA(N, k)(dope_vector<N> * result, const dope_vector<N>* array,   \
                                       std::int32_t elem_len, k shift,                         \
                                       const dope_vector<N - 1>* boundary, std::int32_t dim) { \
    shift_member<N>(shift_op::end_off, result, array, elem_len, scalar_shift(shift),           \
                    array_boundary(boundary), dim);                                            \
  }
#define YLA_EOSHIFT_SS_ENTRY(N, k)                                                           \
  YLA_EXPORT void YLA_EOSHIFT_SS(N, k)(dope_vector<N> * result, const dope_vector<N>* array, \
                                       std::int32_t elem_len, k shift, const void* boundary, \
                                       std::int32_t dim) {                                   \
    shift_member<N>(shift_op::end_off, result, array, elem_len, scalar_shift(shift),         \
                    scalar_boundary(boundary), dim);                                         \
  }
YLA_EOSHIFT_AA_MEMBERS(YLA_EOSHIFT_AA_ENTRY)
YLA_EOSHIFT_AS_MEMBERS(YLA_EOSHIFT_AS_ENTRY)
YLA_EOSHIFT_SA_MEMBERS(YLA_EOSHIFT_SA_ENTRY)
YLA_EOSHIFT_SS_MEMBERS(YLA_EOSHIFT_SS_ENTRY)
