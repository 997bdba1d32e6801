// UNPACK(VECTOR, MASK, FIELD): a result of MASK's shape that takes VECTOR's elements, in order,
// at the positions where MASK is true and FIELD's element everywhere else. Elements are moved
// whole, elem_len bytes each, never looked into.
//
// One pass over MASK in array element order, FIELD in lockstep through its own strides (a
// scalar FIELD as an array whose strides are all zero):
//
//   left = SIZE(VECTOR); v = 1
//   DO jN ... DO j1
//     IF (MASK(j) .AND. left > 0) THEN
//       result(j) = VECTOR(v); v = v + 1; left = left - 1
//     ELSE
//       result(j) = FIELD(j)
//
// Once VECTOR is used up, the remaining true positions take FIELD too, so VECTOR is never read
// beyond its end. An array FIELD that is too short for MASK's extents along some dimension
// (an empty one included) is reported as nonconformable rather than read beyond its end.
#include "array/unpack_members.hpp"
#include "common/copy.hpp"
#include "array/mask.hpp"

namespace {

using namespace yla;

// What a line needs of VECTOR: the next element to take, the step to the one after it and how
// many are left.
struct vector_cursor {
  const char* p;
  sword_t stride;
  word_t left;
};

// One line of n positions into the block at out; returns the end of what it wrote. With FIELD
// and VECTOR dense, a group of MASK elements that agrees moves as one run of either.
template <class L, class Len>
char* unpack_line(char* out, word_t n, Len len, const char* mp, sword_t ms, const char* fp,
                  sword_t fs, vector_cursor& v) {
  const char* vp = v.p;
  const sword_t vs = v.stride;
  word_t left = v.left;
  // One position whose truth is known: select the address, not the value, so that only the
  // element taken is read.
  auto step = [&](bool t) {
    const bool take = t & (left != 0);
    copy_bytes(out, take ? vp : fp, len);
    out += len;
    fp += fs;
    vp += take ? vs : 0;
    left -= take;
  };
  word_t i = 0;
  if (fs == static_cast<sword_t>(len) && vs == static_cast<sword_t>(len)) {
    const char* const f0 = fp;
    constexpr word_t kG = kGroup;
    i = for_each_group<L>(
        mp, ms, n,
        [&](unsigned bits) {
          if (bits == 0 || (bits == kGroupAllTrue && left >= kG)) {
            const bool from_vector = bits != 0;
            copy_bytes(out, from_vector ? vp : fp, kG * len);
            out += kG * len;
            fp += kG * len;
            vp += from_vector ? kG * len : 0;
            left -= from_vector ? kG : 0;
          } else if (left >= kG) {
            // VECTOR has an element for every position of the group, so the next one may be
            // read at a false position too (pick_element).
            for (word_t j = 0; j < kG; ++j) {
              const bool take = bits >> j & 1;
              pick_element(out, vp, fp, take, len);
              out += len;
              fp += len;
              vp += take ? len : 0;
            }
            left -= static_cast<word_t>(__builtin_popcount(bits));
          } else {
            for (word_t j = 0; j < kG; ++j) step(bits >> j & 1);
          }
        },
        [&](word_t g) { prefetch_span(f0 + g * kG * len, kG * len); });
    mp += static_cast<sword_t>(i) * ms;
  }
  for (; i < n; ++i, mp += ms) step(mask_true<L>(mp));
  v = {vp, vs, left};
  return out;
}

// Fills out over the positions of MASK's extent (none empty).
template <class L>
void unpack_fill(char* out, int rank, const word_t* extent, const void* mask,
                 const sword_t* mask_stride, const void* field, const sword_t* field_stride,
                 const dope_vector<1>* vector, word_t elem_len) {
  const strided_set<2> set{{const_cast<char*>(static_cast<const char*>(mask)),
                            const_cast<char*>(static_cast<const char*>(field))},
                           {mask_stride, field_stride}};
  const word_t n = extent[0];
  const sword_t ms = mask_stride[0], fs = field_stride[0];
  vector_cursor v{static_cast<const char*>(vector->base), vector->stride[0], vector->extent[0]};
  with_length(elem_len, [&](auto len) {
    walk_lines(rank, extent, set,
               [&](char* mp, char* fp) { out = unpack_line<L>(out, n, len, mp, ms, fp, fs, v); });
  });
}

template <int N, class L>
void unpack_array_field(dope_vector<N>* result, const dope_vector<1>* vector, word_t elem_len,
                        const dope_vector<N>* mask, const dope_vector<N>* field) {
  if (vector->base == nullptr || mask->base == nullptr || field->base == nullptr)
    __f_unassociated_array();
  if (!any_empty(mask->extent, N) && shorter(field->extent, mask->extent, N))
    __f_nonconformable_array();
  deliver(result, mask->extent, elem_len, [&](char* out) {
    unpack_fill<L>(out, N, mask->extent, mask->base, mask->stride, field->base, field->stride,
                   vector, elem_len);
  });
}

template <int N, class L>
void unpack_scalar_field(dope_vector<N>* result, const dope_vector<1>* vector, word_t elem_len,
                         const dope_vector<N>* mask, const void* field) {
  if (vector->base == nullptr || mask->base == nullptr) __f_unassociated_array();
  deliver(result, mask->extent, elem_len, [&](char* out) {
    unpack_fill<L>(out, N, mask->extent, mask->base, mask->stride, field, kScalarStrides, vector,
                   elem_len);
  });
}

}  // namespace

#define YLA_UNPACK_ENTRIES(N, k)                                                            \
  YLA_EXPORT void YLA_UNPACK(N, k)(dope_vector<N> * result, const dope_vector<1>* vector,   \
                                   word_t elem_len, const dope_vector<N>* mask,             \
                                   const dope_vector<N>* field) {                           \
    unpack_array_field<N, k>(result, vector, elem_len, mask, field);                        \
  }                                                                                         \
  YLA_EXPORT void YLA_UNPACK_S(N, k)(dope_vector<N> * result, const dope_vector<1>* vector, \
                                     word_t elem_len, const dope_vector<N>* mask,           \
                                     const void* field) {                                   \
    unpack_scalar_field<N, k>(result, vector, elem_len, mask, field);                       \
  }
YLA_UNPACK_MEMBERS(YLA_UNPACK_ENTRIES)
