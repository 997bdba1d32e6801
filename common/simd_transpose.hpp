// The in-register transpose of a square block of GCC vectors, shared by the vector kernels.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

namespace yla::vecops {

namespace detail {

// One stage: the lanes of lo and hi whose row and column numbers differ in bit D change places.
template <class V, int D, std::size_t... C>
[[gnu::always_inline]] inline void swap_blocks(V& lo, V& hi, std::index_sequence<C...>) {
  using M = decltype(lo < lo);
  constexpr int W = sizeof...(C);
  const V a = __builtin_shuffle(lo, hi, M{((C & D) ? W + (C ^ D) : C)...});
  const V b = __builtin_shuffle(lo, hi, M{((C & D) ? W + C : (C ^ D))...});
  lo = a;
  hi = b;
}

template <class V, int D, int W>
[[gnu::always_inline]] inline void stage(V* v) {
  if constexpr (D < W) {
#pragma GCC unroll 16
    for (int i = 0; i < W; ++i)
      if ((i & D) == 0) swap_blocks<V, D>(v[i], v[i | D], std::make_index_sequence<W>{});
    stage<V, 2 * D, W>(v);
  }
}

}  // namespace detail

// Transposes the W vectors of W lanes at v in place (W a power of two): on entry vector k holds
// column k (v[k][l] = B(l, k)), on exit vector l holds row l (v[l][k] = B(l, k)). Shuffles move
// bits and never look at values. W may be 1: a single value.
template <class V>
[[gnu::always_inline]] inline void transpose(V* v) {
  if constexpr (!std::is_arithmetic_v<V>) {  // a single value is its own transpose
    constexpr int W = sizeof(V) / sizeof(v[0][0]);
    static_assert((W & (W - 1)) == 0);
    detail::stage<V, 1, W>(v);
  }
}

}  // namespace yla::vecops
