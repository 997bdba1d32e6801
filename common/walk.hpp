// The strided walk: an odometer over up to seven dimensions that visits the elements of K
// arrays of the same shape in lockstep, dimension 0 fastest, each array with its own byte
// strides. Families that need another dimension order pass permuted extents and strides.
#pragma once

#include <utility>

#include "common/dope.hpp"

namespace yla {

template <int K>
struct strided_set {
  char* base[K];
  const sword_t* stride[K];  // stride[k][d]: byte step of array k along walk dimension d
};

namespace detail {
// Always inlined: out of line it would carry a profiling hook for every element, and the hook's
// locked instruction waits for all earlier stores to reach the cache or memory.
template <class F, int K, std::size_t... I>
[[gnu::always_inline]] inline void visit(F& f, char* const (&p)[K], std::index_sequence<I...>) {
  f(p[I]...);
}
}  // namespace detail

// Calls f(p0, ..., pK-1) once per element, in order. Nothing is visited when any extent is 0.
//
//   DO d(rank-1) ... DO d(1)          (odometer, outer dimensions)
//     DO i = 0, extent(0)-1           (tight inner loop)
//       f(p)
template <int K, class F>
inline void walk(int rank, const word_t* extent, const strided_set<K>& set, F&& f) {
  if (rank <= 0) {
    detail::visit(f, set.base, std::make_index_sequence<K>{});
    return;
  }
  if (any_empty(extent, rank)) return;
  word_t index[kMaxRank] = {};
  char* row[K];
  for (int k = 0; k < K; ++k) row[k] = set.base[k];
  const word_t n0 = extent[0];
  for (;;) {
    char* p[K];
    sword_t s0[K];
    for (int k = 0; k < K; ++k) {
      p[k] = row[k];
      s0[k] = set.stride[k][0];
    }
    for (word_t i = 0; i < n0; ++i) {
      detail::visit(f, p, std::make_index_sequence<K>{});
      for (int k = 0; k < K; ++k) p[k] += s0[k];
    }
    int d = 1;
    for (; d < rank; ++d) {
      if (++index[d] < extent[d]) {
        for (int k = 0; k < K; ++k) row[k] += set.stride[k][d];
        break;
      }
      index[d] = 0;
      // Back to the start of the dimension, in wrapping word arithmetic.
      for (int k = 0; k < K; ++k)
        row[k] -= static_cast<sword_t>((extent[d] - 1) * static_cast<word_t>(set.stride[k][d]));
    }
    if (d == rank) return;
  }
}

// Single-array convenience form.
template <class F>
inline void walk(int rank, const word_t* extent, char* base, const sword_t* stride, F&& f) {
  strided_set<1> set{{base}, {stride}};
  walk(rank, extent, set, std::forward<F>(f));
}

}  // namespace yla
