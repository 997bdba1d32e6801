// What the masked families (MERGE, PACK, UNPACK) share: the test of a LOGICAL MASK element, the
// walk over the lines along dimension 1 of arrays visited in lockstep, and the extent checks
// that keep every walk inside the arrays it reads.
#pragma once

#include "common/gather.hpp"
#include "common/kinds.hpp"
#include "common/result.hpp"

namespace yla {

// A MASK element of kind L (l1, l2, l4 or l8) is true when the whole element is nonzero.
template <class L>
inline bool mask_true(const char* p) {
  return load<L>(p) != 0;
}

// Byte strides of a scalar stood in for an array: every position reads the same element.
inline constexpr sword_t kScalarStrides[kMaxRank] = {};

// Calls line(p0, ..., pK-1) once per line along dimension 1, with each array's address of the
// line's first element, the lines taken in array element order of dimensions 2..rank. Each
// line has extent[0] elements and runs along stride[k][0]. The caller has tested for emptiness.
//
//   DO j(rank) ... DO j(2)
//     line(p0 + j2*s0(2) + ..., ..., pK-1 + j2*sK-1(2) + ...)
template <int K, class F>
inline void walk_lines(int rank, const word_t* extent, const strided_set<K>& set, F&& line) {
  strided_set<K> outer;
  for (int k = 0; k < K; ++k) {
    outer.base[k] = set.base[k];
    outer.stride[k] = set.stride[k] + 1;
  }
  walk(rank - 1, extent + 1, outer, std::forward<F>(line));
}

// True when some extent of `have` is below the matching extent of `need`: walking the positions
// of `need` over that array would read beyond it.
inline bool shorter(const word_t* have, const word_t* need, int rank) {
  for (int d = 0; d < rank; ++d)
    if (have[d] < need[d]) return true;
  return false;
}

// count copies of the element at src, densely from out (count > 0).
inline void fill_repeated(char* out, const char* src, word_t elem_len, word_t count) {
  std::memcpy(out, src, elem_len);
  replicate(out, elem_len, count);
}

// Allocates the dense result with these extents (one element's room when empty), has
// fill(block) write its elements unless it has none, and only then writes the result
// descriptor, so that a result descriptor that is also an argument's is read intact.
template <int N, class Fill>
void deliver(dope_vector<N>* result, const word_t* shape, word_t elem_len, Fill&& fill) {
  word_t extent[N];
  for (int d = 0; d < N; ++d) extent[d] = shape[d];
  char* block = static_cast<char*>(result_block(extent, N, elem_len));
  if (!any_empty(extent, N)) fill(block);
  result_publish(reinterpret_cast<word_t*>(result), N, block, extent, elem_len);
}

}  // namespace yla
