// MERGE(TSOURCE, FSOURCE, MASK): each result element from TSOURCE where MASK is true and from
// FSOURCE where it is false. Elements are moved whole, elem_len bytes each, never looked into.
//
// Every array form comes down to one fill: a walk over the result's positions in array element
// order with TSOURCE, FSOURCE and MASK in lockstep, each with its own byte strides. A scalar
// source takes part as an array whose strides are all zero. At each position only the chosen
// source element is read, but for groups of positions of mixed truth along lines where both
// sources lie densely, which read both sources' elements of the group:
//
//   DO jN ... DO j1
//     result(j) = MERGE(TSOURCE(j), FSOURCE(j), MASK(j))
//
// A whole-array choice (a scalar MASK, or an empty MASK beside non-empty sources, which takes
// TSOURCE everywhere) copies the chosen array or repeats the chosen scalar instead.
//
// Shapes: the result takes TSOURCE's extents (or those of the array source, or of MASK when
// both sources are scalars). The other arrays are walked with those extents; an array that is
// too short for them along some dimension is reported as nonconformable rather than read
// beyond its end. An empty MASK needs no such check, since it stands for "TSOURCE everywhere".
#include "array/merge_members.hpp"
#include "common/copy.hpp"
#include "array/mask.hpp"

namespace {

using namespace yla;

// One operand of the fill: the address of its first element and its byte strides.
struct operand {
  const void* base;
  const sword_t* stride;
};

template <int N>
inline operand array_operand(const dope_vector<N>* a) {
  return {a->base, a->stride};
}
inline operand scalar_operand(const void* element) {
  return {element, kScalarStrides};
}

// One line of n positions into the block at out; returns the end of what it wrote. Sources
// lying densely along the line move as runs where a group of MASK elements agrees.
template <class L, class Len>
char* merge_line(char* out, word_t n, Len len, const char* tp, sword_t ts, const char* fp,
                 sword_t fs, const char* mp, sword_t ms) {
  word_t i = 0;
  if (ts == static_cast<sword_t>(len) && fs == static_cast<sword_t>(len)) {
    const char* const t0 = tp;
    const char* const f0 = fp;
    constexpr word_t kG = kGroup;
    i = for_each_group<L>(
        mp, ms, n,
        [&](unsigned bits) {
          if (bits == kGroupAllTrue || bits == 0) {
            copy_bytes(out, bits ? tp : fp, kG * len);
          } else {
            // Both sources' lines of the group were fetched ahead (below).
            for (word_t j = 0; j < kG; ++j)
              pick_element(out + j * len, tp + j * len, fp + j * len, bits >> j & 1, len);
          }
          out += kG * len;
          tp += kG * len;
          fp += kG * len;
        },
        [&](word_t g) {
          prefetch_span(t0 + g * kG * len, kG * len);
          prefetch_span(f0 + g * kG * len, kG * len);
        });
    mp += static_cast<sword_t>(i) * ms;
  }
  for (; i < n; ++i) {
    copy_bytes(out, mask_true<L>(mp) ? tp : fp, len);
    out += len;
    tp += ts;
    fp += fs;
    mp += ms;
  }
  return out;
}

// Fills the dense block out with the merge over the positions of extent (none empty).
template <class L>
void merge_fill(char* out, int rank, const word_t* extent, operand t, operand f, operand m,
                word_t elem_len) {
  const strided_set<3> set{{const_cast<char*>(static_cast<const char*>(t.base)),
                            const_cast<char*>(static_cast<const char*>(f.base)),
                            const_cast<char*>(static_cast<const char*>(m.base))},
                           {t.stride, f.stride, m.stride}};
  const word_t n = extent[0];
  const sword_t ts = t.stride[0], fs = f.stride[0], ms = m.stride[0];
  with_length(elem_len, [&](auto len) {
    walk_lines(rank, extent, set, [&](char* tp, char* fp, char* mp) {
      out = merge_line<L>(out, n, len, tp, ts, fp, fs, mp, ms);
    });
  });
}

// A copy of an array, or the scalar repeated, over the positions of extent.
template <int N>
inline void copy_array(char* out, const dope_vector<N>* a, word_t elem_len) {
  gather(out, static_cast<const char*>(a->base), N, a->extent, a->stride, elem_len);
}
template <int N>
inline void repeat_scalar(char* out, const void* z, const word_t* extent, word_t elem_len) {
  fill_repeated(out, static_cast<const char*>(z), elem_len, element_count(extent, N));
}

// Two array sources under a scalar MASK: only the chosen source's descriptor is read.
template <int N>
void merge_scalar_mask(dope_vector<N>* result, const dope_vector<N>* tsource,
                       const dope_vector<N>* fsource, word_t elem_len, std::int32_t mask) {
  const dope_vector<N>* s = mask != 0 ? tsource : fsource;
  if (s->base == nullptr) __f_unassociated_array();
  deliver(result, s->extent, elem_len, [&](char* out) { copy_array(out, s, elem_len); });
}

// Two array sources under an array MASK of kind L.
template <int N, class L>
void merge_arrays(dope_vector<N>* result, const dope_vector<N>* tsource,
                  const dope_vector<N>* fsource, word_t elem_len, const dope_vector<N>* mask) {
  if (tsource->base == nullptr || fsource->base == nullptr || mask->base == nullptr)
    __f_unassociated_array();
  // MASK's and FSOURCE's extents matter only beside a non-empty TSOURCE.
  const bool empty = any_empty(tsource->extent, N);
  const bool all_t = !empty && any_empty(mask->extent, N);
  if (!empty && !all_t &&
      (shorter(fsource->extent, tsource->extent, N) || shorter(mask->extent, tsource->extent, N)))
    __f_nonconformable_array();
  deliver(result, tsource->extent, elem_len, [&](char* out) {
    if (all_t)
      copy_array(out, tsource, elem_len);
    else
      merge_fill<L>(out, N, tsource->extent, array_operand(tsource), array_operand(fsource),
                    array_operand(mask), elem_len);
  });
}

// One array source a and one scalar source z; ArrayIsT says which of TSOURCE and FSOURCE is the
// array. Under a scalar MASK the whole result comes from one of them.
template <int N, bool ArrayIsT>
void merge_one_scalar(dope_vector<N>* result, const dope_vector<N>* a, const void* z,
                      word_t elem_len, std::int32_t mask) {
  if (a->base == nullptr) __f_unassociated_array();
  const bool take_array = (mask != 0) == ArrayIsT;
  deliver(result, a->extent, elem_len, [&](char* out) {
    if (take_array)
      copy_array(out, a, elem_len);
    else
      repeat_scalar<N>(out, z, a->extent, elem_len);
  });
}

// The same under an array MASK of kind L; an empty MASK takes TSOURCE everywhere.
template <int N, bool ArrayIsT, class L>
void merge_one_scalar(dope_vector<N>* result, const dope_vector<N>* a, const void* z,
                      word_t elem_len, const dope_vector<N>* mask) {
  if (a->base == nullptr || mask->base == nullptr) __f_unassociated_array();
  // MASK's extents matter only beside a non-empty array source.
  const bool empty = any_empty(a->extent, N);
  const bool all_t = !empty && any_empty(mask->extent, N);
  if (!empty && !all_t && shorter(mask->extent, a->extent, N)) __f_nonconformable_array();
  deliver(result, a->extent, elem_len, [&](char* out) {
    if (all_t && ArrayIsT) {
      copy_array(out, a, elem_len);
    } else if (all_t) {
      repeat_scalar<N>(out, z, a->extent, elem_len);
    } else {
      const operand arr = array_operand(a), scalar = scalar_operand(z);
      merge_fill<L>(out, N, a->extent, ArrayIsT ? arr : scalar, ArrayIsT ? scalar : arr,
                    array_operand(mask), elem_len);
    }
  });
}

// Two scalar sources under an array MASK of kind L: the result has MASK's shape.
template <int N, class L>
void merge_scalars(dope_vector<N>* result, const void* tsource, const void* fsource,
                   word_t elem_len, const dope_vector<N>* mask) {
  if (mask->base == nullptr) __f_unassociated_array();
  deliver(result, mask->extent, elem_len, [&](char* out) {
    merge_fill<L>(out, N, mask->extent, scalar_operand(tsource), scalar_operand(fsource),
                  array_operand(mask), elem_len);
  });
}

}  // namespace

// All three arguments scalars: one element copied from the chosen source.
YLA_EXPORT void YLA_MERGE_S(void* result, const void* tsource, const void* fsource, word_t elem_len,
                            std::int32_t mask) {
  copy_bytes(result, mask != 0 ? tsource : fsource, elem_len);
}

#define YLA_MERGE_SCALAR_MASK_ENTRIES(N)                                                     \
  YLA_EXPORT void YLA_MERGE_A(N)(dope_vector<N> * result, const dope_vector<N>* tsource,     \
                                 const dope_vector<N>* fsource, word_t elem_len,             \
                                 std::int32_t mask) {                                        \
    merge_scalar_mask<N>(result, tsource, fsource, elem_len, mask);                          \
  }                                                                                          \
  YLA_EXPORT void YLA_MERGE_AS(N)(dope_vector<N> * result, const dope_vector<N>* tsource,    \
                                  const void* fsource, word_t elem_len, std::int32_t mask) { \
    merge_one_scalar<N, true>(result, tsource, fsource, elem_len, mask);                     \
  }                                                                                          \
  YLA_EXPORT void YLA_MERGE_SA(N)(dope_vector<N> * result, const void* tsource,              \
                                  const dope_vector<N>* fsource, word_t elem_len,            \
                                  std::int32_t mask) {                                       \
    merge_one_scalar<N, false>(result, fsource, tsource, elem_len, mask);                    \
  }
YLA_MERGE_SCALAR_MASK(YLA_MERGE_SCALAR_MASK_ENTRIES)

#define YLA_MERGE_ARRAY_MASK_ENTRIES(N, k)                                                     \
  YLA_EXPORT void YLA_MERGE_A_L(N, k)(dope_vector<N> * result, const dope_vector<N>* tsource,  \
                                      const dope_vector<N>* fsource, word_t elem_len,          \
                                      const dope_vector<N>* mask) {                            \
    merge_arrays<N, k>(result, tsource, fsource, elem_len, mask);                              \
  }                                                                                            \
  YLA_EXPORT void YLA_MERGE_AS_L(N, k)(dope_vector<N> * result, const dope_vector<N>* tsource, \
                                       const void* fsource, word_t elem_len,                   \
                                       const dope_vector<N>* mask) {                           \
    merge_one_scalar<N, true, k>(result, tsource, fsource, elem_len, mask);                    \
  }                                                                                            \
  YLA_EXPORT void YLA_MERGE_SA_L(N, k)(dope_vector<N> * result, const void* tsource,           \
                                       const dope_vector<N>* fsource, word_t elem_len,         \
                                       const dope_vector<N>* mask) {                           \
    merge_one_scalar<N, false, k>(result, fsource, tsource, elem_len, mask);                   \
  }                                                                                            \
  YLA_EXPORT void YLA_MERGE_SS_L(N, k)(dope_vector<N> * result, const void* tsource,           \
                                       const void* fsource, word_t elem_len,                   \
                                       const dope_vector<N>* mask) {                           \
    merge_scalars<N, k>(result, tsource, fsource, elem_len, mask);                             \
  }
YLA_MERGE_ARRAY_MASK(YLA_MERGE_ARRAY_MASK_ENTRIES)
