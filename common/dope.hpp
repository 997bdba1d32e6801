// The array descriptor that compiled code passes for every array argument and result.
#pragma once

#include "common/yla.hpp"

namespace yla {

// Rank-N descriptor: 3N+2 pointer-wide words.
//   base, extent[1..N], stride[1..N] (bytes, signed), reserved, lbound[1..N]
// Only LBOUND and UBOUND read the lower bounds, so callers may pass a block of 2N+1 words
// to everything else (a rank-1 line is then just base, extent, stride).
template <int N>
struct dope_vector {
  static_assert(N >= 1 && N <= kMaxRank, "rank out of range");
  void* base;
  word_t extent[N];
  sword_t stride[N];
  word_t reserved;
  sword_t lbound[N];
};

static_assert(sizeof(dope_vector<1>) == 5 * sizeof(word_t), "rank-1 descriptor is five words");
static_assert(sizeof(dope_vector<7>) == 23 * sizeof(word_t), "rank-7 descriptor is 23 words");

// A descriptor of run-time rank, viewed as its words.
struct dope_view {
  const word_t* w;
  int rank;
  char* base() const { return reinterpret_cast<char*>(w[0]); }
  word_t extent(int d) const { return w[1 + d]; }  // d is zero-based
  sword_t stride(int d) const { return static_cast<sword_t>(w[1 + rank + d]); }
  sword_t lbound(int d) const { return static_cast<sword_t>(w[2 + 2 * rank + d]); }
  const word_t* extents() const { return w + 1; }
  const sword_t* strides() const { return reinterpret_cast<const sword_t*>(w + 1 + rank); }
};

template <int N>
inline dope_view view(const dope_vector<N>* d) {
  return dope_view{reinterpret_cast<const word_t*>(d), N};
}

// True when any of the first n extents is zero: the array has no elements, whatever its base.
inline bool any_empty(const word_t* extent, int n) {
  for (int d = 0; d < n; ++d)
    if (extent[d] == 0) return true;
  return false;
}

// Dense column-major byte strides of an array with these extents: elem_len, then each the
// previous times the previous extent, in word-width arithmetic as compiled code computes them.
// S is a descriptor word (word_t) or a signed stride (sword_t).
template <class S>
inline void dense_strides(const word_t* extent, int rank, word_t elem_len, S* stride) {
  word_t s = elem_len;
  for (int d = 0; d < rank; ++d) {
    stride[d] = static_cast<S>(s);
    s *= extent[d];
  }
}

}  // namespace yla
