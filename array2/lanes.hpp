// Vectors of running sums for the product loops: GCC's generic vectors, whose operations are the
// element operations of the scalar code lane by lane (each product rounded, each sum rounded; no
// operation fused with another). The same source compiles for every instruction-set level; a
// vector wider than the level's registers is split into several.
//
// Complex values are held split, one vector of real parts and one of imaginary parts, so that
// every lane of a vector operation does the same operation: the products and sums of a complex
// term stay separate instructions (an interleaved layout would subtract in some lanes and add in
// others, which GCC turns into fused multiply-add-subtract instructions at AVX-512).
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>

#include "array2/elements.hpp"

namespace yla::products {

template <class T, int N>
struct vec_of {
  typedef T type __attribute__((vector_size(N * sizeof(T))));
};
// N values of T in one vector.
template <class T, int N>
using vec = typename vec_of<T, N>::type;

// Elements of kind K converted to W that are loaded into a register before the conversion:
// 4-byte integers into binary64. GCC folds such a load into the conversion (CVTDQ2PD with a
// memory source, which reads half its destination's width), and qemu's x86 emulation (7.2), which
// runs the 32-bit library on 64-bit hosts, executes that form as a load of the full destination
// width: twice the bytes converted, so that the last elements of an operand that ends at an
// unmapped page fault.
template <class K, class W>
constexpr bool load_apart = is_integer<K> && sizeof(K) == 4 && std::is_same_v<W, double>;

// Copies `bytes` bytes from p to out in pieces of `piece` bytes (8, 16 or 32; 32 only where the
// level has 32-byte registers), each loaded on its own into a register: whatever later reads
// the copy takes its values from those registers, never by a wider load of p.
template <int bytes, int piece>
YLA_INLINE void through_registers(char* out, const char* p) {
  static_assert(bytes % piece == 0);
  using T = std::conditional_t<piece == 8, double, vec<std::int32_t, piece / 4>>;
#pragma GCC unroll 8
  for (int i = 0; i < bytes; i += piece) {
    T v;
    std::memcpy(&v, p + i, piece);
    asm("" : "+x"(v));
    std::memcpy(out + i, &v, piece);
  }
}

// N consecutive elements of the integer or real kind K at p, each converted to W as the scalar
// code converts it (integers of 1 and 2 bytes by way of 32 bits, the others directly).
// (Vectors pass by reference: a vector argument or value would depend on the level's ABI.)
template <class W, int N, class K>
YLA_INLINE void lanes_of(const char* p, vec<W, N>& x) {
  vec<K, N> raw;
  if constexpr (load_apart<K, W>)
    through_registers<sizeof raw, sizeof raw>(reinterpret_cast<char*>(&raw), p);
  else
    std::memcpy(&raw, p, sizeof raw);
  if constexpr (std::is_same_v<K, W>)
    x = raw;
  else if constexpr (is_integer<K> && sizeof(K) < 4)
    x = __builtin_convertvector(__builtin_convertvector(raw, vec<std::int32_t, N>), vec<W, N>);
  else
    x = __builtin_convertvector(raw, vec<W, N>);
}

namespace detail {
// Even and odd values of the 2N values in lo and hi (lo first).
template <class V, class H, std::size_t... I>
YLA_INLINE void split(const H& lo, const H& hi, V& re, V& im, std::index_sequence<I...>) {
  re = __builtin_shufflevector(lo, hi, (2 * I)...);
  im = __builtin_shufflevector(lo, hi, (2 * I + 1)...);
}
// re(0), im(0), re(1), im(1), ...: the first N values in lo, the next N in hi.
template <class V, std::size_t... I>
YLA_INLINE void merge(const V& re, const V& im, V& lo, V& hi, std::index_sequence<I...>) {
  constexpr std::size_t n = sizeof...(I);
  lo = __builtin_shufflevector(re, im, (I / 2 + (I % 2) * n)...);
  hi = __builtin_shufflevector(re, im, ((n + I) / 2 + (I % 2) * n)...);
}
// One stage of transposing N vectors of N values held in r: the pairs W apart exchange their
// blocks of W values.
template <int W, class V, std::size_t... E>
YLA_INLINE void exchange(V* r, std::index_sequence<E...>) {
  constexpr std::size_t n = sizeof...(E);
#pragma GCC unroll 16
  for (std::size_t i = 0; i < n; ++i) {
    if (i & W) continue;
    const V x = r[i], y = r[i + W];
    r[i] = __builtin_shufflevector(x, y, ((E & W) ? E - W + n : E)...);
    r[i + W] = __builtin_shufflevector(x, y, ((E & W) ? E + n : E + W)...);
  }
}
template <class V, int W, int N>
YLA_INLINE void transpose_stages(V* r) {
  if constexpr (W < N) {
    exchange<W>(r, std::make_index_sequence<N>{});
    transpose_stages<V, W * 2, N>(r);
  }
}
}  // namespace detail

// Transposes the N by N values held in r[0..N-1]: afterwards r[i][e] holds what r[e][i] held.
template <class T, int N>
YLA_INLINE void transpose(vec<T, N>* r) {
  detail::transpose_stages<vec<T, N>, 1, N>(r);
}

// N consecutive complex elements of kind K at p, their parts converted to W (exact widening).
template <class W, int N, class K>
YLA_INLINE void parts_of(const char* p, vec<W, N>& re, vec<W, N>& im) {
  using T = precision_t<K>;
  vec<T, N> lo, hi, r, i;
  std::memcpy(&lo, p, sizeof lo);
  std::memcpy(&hi, p + sizeof lo, sizeof hi);
  detail::split(lo, hi, r, i, std::make_index_sequence<N>{});
  if constexpr (std::is_same_v<T, W>) {
    re = r;
    im = i;
  } else {
    re = __builtin_convertvector(r, vec<W, N>);
    im = __builtin_convertvector(i, vec<W, N>);
  }
}

// N complex values of parts W, stored in order at p (real part first).
template <class W, int N>
YLA_INLINE void put_parts(char* p, const vec<W, N>& re, const vec<W, N>& im) {
  vec<W, N> lo, hi;
  detail::merge(re, im, lo, hi, std::make_index_sequence<N>{});
  std::memcpy(p, &lo, sizeof lo);
  std::memcpy(p + sizeof lo, &hi, sizeof hi);
}

}  // namespace yla::products
