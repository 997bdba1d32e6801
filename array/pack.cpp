// PACK(ARRAY, MASK [, VECTOR]): the elements of ARRAY at the positions where MASK is true, in
// array element order, in a new rank-1 array; with VECTOR, followed by VECTOR's elements from
// the position after the last packed one to its end. Elements are moved whole, elem_len bytes
// each, never looked into.
//
// An array MASK is walked twice with ARRAY's extents, MASK in lockstep through its own strides:
// a count pass, which fixes the result's size before anything is allocated, and a copy pass.
//
//   count = COUNT(MASK)                          (MASK elements only)
//   DO jN ... DO j1
//     IF (MASK(j)) result(k) = ARRAY(j); k = k + 1
//   result(count+1:) = VECTOR(count+1:)          (with VECTOR)
//
// ARRAY's elements are read only at true positions. A MASK that is too short for ARRAY's
// extents along some dimension is reported as nonconformable rather than read beyond its end;
// without VECTOR an empty MASK gives the empty result, as an empty ARRAY does.
#include "array/pack_members.hpp"
#include "common/copy.hpp"
#include "array/mask.hpp"

namespace {

using namespace yla;

// Number of true MASK elements at the positions of extent (none empty).
template <class L>
word_t count_true(int rank, const word_t* extent, const void* mask, const sword_t* stride) {
  const strided_set<1> set{{const_cast<char*>(static_cast<const char*>(mask))}, {stride}};
  const word_t n = extent[0];
  const sword_t ms = stride[0];
  word_t count = 0;
  walk_lines(rank, extent, set, [&count, n, ms](const char* mp) {
    word_t c = 0, i = 0;
    for (; i + kGroup <= n; i += kGroup, mp += static_cast<sword_t>(kGroup) * ms)
      c += static_cast<word_t>(__builtin_popcount(group_bits<L>(mp, ms)));
    for (; i < n; ++i, mp += ms) c += mask_true<L>(mp);
    count += c;
  });
  return count;
}

// One line of n positions: the ARRAY elements at true positions, densely from out; returns the
// end of what it wrote. A dense ARRAY moves whole runs where a group of MASK elements is true.
template <class L, class Len>
char* pack_line(char* out, word_t n, Len len, const char* ap, sword_t as, const char* mp,
                sword_t ms) {
  word_t i = 0;
  if (as == static_cast<sword_t>(len)) {
    const char* const a0 = ap;
    constexpr word_t kG = kGroup;
    i = for_each_group<L>(
        mp, ms, n,
        [&](unsigned bits) {
          if (bits == kGroupAllTrue) {
            copy_bytes(out, ap, kG * len);
            out += kG * len;
          } else {
            for (; bits != 0; bits &= bits - 1) {  // the true positions, in order
              copy_bytes(out, ap + static_cast<word_t>(__builtin_ctz(bits)) * len, len);
              out += len;
            }
          }
          ap += kG * len;
        },
        [&](word_t g) { prefetch_span(a0 + g * kG * len, kG * len); });
    mp += static_cast<sword_t>(i) * ms;
  }
  if constexpr (std::is_same_v<Len, word_t>) {
    for (; i < n; ++i, ap += as, mp += ms) {
      if (!mask_true<L>(mp)) continue;
      copy_bytes(out, ap, len);
      out += len;
    }
  } else {
    // Without a branch per element: a false position copies between two scratch elements
    // instead, so that neither ARRAY nor the block is touched there.
    alignas(16) char from[Len::value] = {};
    alignas(16) char to[Len::value];
    for (; i < n; ++i, ap += as, mp += ms) {
      const bool take = mask_true<L>(mp);
      copy_bytes(take ? out : to, take ? ap : from, len);
      out += take ? len : 0;
    }
  }
  return out;
}

// Copies the ARRAY elements at the true positions of extent (none empty) densely to out.
template <class L>
void pack_fill(char* out, int rank, const word_t* extent, const void* array,
               const sword_t* array_stride, const void* mask, const sword_t* mask_stride,
               word_t elem_len) {
  const strided_set<2> set{{const_cast<char*>(static_cast<const char*>(array)),
                            const_cast<char*>(static_cast<const char*>(mask))},
                           {array_stride, mask_stride}};
  const word_t n = extent[0];
  const sword_t as = array_stride[0], ms = mask_stride[0];
  with_length(elem_len, [&](auto len) {
    walk_lines(rank, extent, set,
               [&](char* ap, char* mp) { out = pack_line<L>(out, n, len, ap, as, mp, ms); });
  });
}

// VECTOR's elements from zero-based index count to m-1, densely to out.
inline void copy_tail(char* out, const dope_vector<1>* vector, word_t count, word_t elem_len) {
  const word_t rest = vector->extent[0] - count;
  const char* first = static_cast<const char*>(vector->base) +
                      static_cast<sword_t>(count * static_cast<word_t>(vector->stride[0]));
  gather(out, first, 1, &rest, vector->stride, elem_len);
}

// PACK under a scalar MASK: all of ARRAY, or nothing.
template <int N>
void pack_scalar_mask(dope_vector<1>* result, const dope_vector<N>* array, word_t elem_len,
                      std::int32_t mask) {
  if (array->base == nullptr) __f_unassociated_array();
  const word_t count = mask != 0 ? element_count(array->extent, N) : 0;
  deliver(result, &count, elem_len, [&](char* out) {
    gather(out, static_cast<const char*>(array->base), N, array->extent, array->stride, elem_len);
  });
}

// PACK under an array MASK of kind L.
template <int N, class L>
void pack_array_mask(dope_vector<1>* result, const dope_vector<N>* array, word_t elem_len,
                     const dope_vector<N>* mask) {
  if (array->base == nullptr || mask->base == nullptr) __f_unassociated_array();
  word_t count = 0;
  if (!any_empty(array->extent, N) && !any_empty(mask->extent, N)) {
    if (shorter(mask->extent, array->extent, N)) __f_nonconformable_array();
    count = count_true<L>(N, array->extent, mask->base, mask->stride);
  }
  deliver(result, &count, elem_len, [&](char* out) {
    pack_fill<L>(out, N, array->extent, array->base, array->stride, mask->base, mask->stride,
                 elem_len);
  });
}

// PACK with VECTOR under a scalar MASK. The result has VECTOR's size; an empty VECTOR gives the
// empty result whatever MASK selects.
template <int N>
void pack_vector_scalar_mask(dope_vector<1>* result, const dope_vector<N>* array, word_t elem_len,
                             std::int32_t mask, const dope_vector<1>* vector) {
  if (array->base == nullptr || vector->base == nullptr) __f_unassociated_array();
  const word_t m = vector->extent[0];
  word_t count = 0;
  if (m != 0 && mask != 0) {
    // An element count beyond the word's range is beyond any VECTOR too.
    count = capped_count(array->extent, N);
    if (count > m) __f_small_source_size();
  }
  deliver(result, &m, elem_len, [&](char* out) {
    if (count != 0)
      gather(out, static_cast<const char*>(array->base), N, array->extent, array->stride, elem_len);
    copy_tail(out + count * elem_len, vector, count, elem_len);
  });
}

// PACK with VECTOR under an array MASK of kind L.
template <int N, class L>
void pack_vector_array_mask(dope_vector<1>* result, const dope_vector<N>* array, word_t elem_len,
                            const dope_vector<N>* mask, const dope_vector<1>* vector) {
  if (array->base == nullptr || mask->base == nullptr || vector->base == nullptr)
    __f_unassociated_array();
  const word_t m = vector->extent[0];
  word_t count = 0;
  if (m != 0 && !any_empty(array->extent, N)) {
    if (shorter(mask->extent, array->extent, N)) __f_nonconformable_array();
    count = count_true<L>(N, array->extent, mask->base, mask->stride);
    if (count > m) __f_small_source_size();
  }
  deliver(result, &m, elem_len, [&](char* out) {
    if (count != 0)
      pack_fill<L>(out, N, array->extent, array->base, array->stride, mask->base, mask->stride,
                   elem_len);
    copy_tail(out + count * elem_len, vector, count, elem_len);
  });
}

}  // namespace

#define YLA_PACK_SCALAR_MASK_ENTRIES(N)                                               \
  YLA_EXPORT void YLA_PACK(N)(dope_vector<1> * result, const dope_vector<N>* array,   \
                              word_t elem_len, std::int32_t mask) {                   \
    pack_scalar_mask<N>(result, array, elem_len, mask);                               \
  }                                                                                   \
  YLA_EXPORT void YLA_PACK_V(N)(dope_vector<1> * result, const dope_vector<N>* array, \
                                word_t elem_len, std::int32_t mask,                   \
                                const dope_vector<1>* vector) {                       \
    pack_vector_scalar_mask<N>(result, array, elem_len, mask, vector);                \
  }
YLA_RANKS_1_7(YLA_PACK_SCALAR_MASK_ENTRIES)

#define YLA_PACK_ARRAY_MASK_ENTRIES(N, k)                                                  \
  YLA_EXPORT void YLA_PACK_L(N, k)(dope_vector<1> * result, const dope_vector<N>* array,   \
                                   word_t elem_len, const dope_vector<N>* mask) {          \
    pack_array_mask<N, k>(result, array, elem_len, mask);                                  \
  }                                                                                        \
  YLA_EXPORT void YLA_PACK_V_L(N, k)(dope_vector<1> * result, const dope_vector<N>* array, \
                                     word_t elem_len, const dope_vector<N>* mask,          \
                                     const dope_vector<1>* vector) {                       \
    pack_vector_array_mask<N, k>(result, array, elem_len, mask, vector);                   \
  }
YLA_PACK_ARRAY_MASK(YLA_PACK_ARRAY_MASK_ENTRIES)
