// The level-1/2 kernels' toolkit: vector walk, prefetch, complex products, SIMD width.
//
// Helpers shared by the level-1/2 kernels: the vector walk, software prefetch, and the choice of
// the SIMD width.
//
// The kernels vectorise only across independent results (rows of y, columns of a dot-product
// block, elements of A), so every lane performs exactly the scalar operations in the scalar
// order. Vectors are GCC vector extensions of 2 (SSE2, always present on x86-64 and in our
// 32-bit build), 4 (AVX2) or 8 (AVX-512) doubles, and 4 or 8 floats; the scalar path uses plain
// values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "common/complex_arith.hpp"
#include "common/isa.hpp"
#include "common/kinds.hpp"
#include "common/simd_transpose.hpp"
#include "common/yla.hpp"

namespace yla::level12 {

using index_t = std::ptrdiff_t;  // element counts and byte distances, at full width

// Element k (from 0) of a vector of `len` elements with increment `inc` lies at
// origin(v, len, inc) + k*inc: a negative increment starts the walk at the far end, a zero one
// stays on the first element.
template <class T>
inline T* origin(T* v, index_t len, index_t inc) {
  return v + walk_origin(len, inc);
}

// Software prefetch of the byte `off` bytes from p, which may lie outside any object.
inline void prefetch_read(const void* p, index_t off = 0) {
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(p) + off), 0,
                     3);
}
inline void prefetch_write(const void* p, index_t off = 0) {
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(p) + off), 1,
                     3);
}

// The elements at p to take one by one before the first whose address is a multiple of `bytes`
// (a power of two), at most n: vector accesses from there on stay inside cache lines, where a
// line split costs a 64-byte access half its speed. None when p is off its own element size.
template <class T>
inline index_t lead(const T* p, std::size_t bytes, index_t n) {
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  if (at % sizeof(T) != 0) return 0;
  const auto k = static_cast<index_t>((-at & (bytes - 1)) / sizeof(T));
  return k < n ? k : n;
}

// Complex element arithmetic: common/complex_arith.hpp.
using cplx::exact;
using cplx::is_one;
using cplx::is_zero;
using cplx::mul;
using cplx::mulc;
using cplx::narrow;
using cplx::product;

// The SIMD paths of the level-1/2 kernels, levels of the library's dispatcher (common/isa.hpp).
enum simd_level : int {
  kScalar = isa::scalar,
  kSse2 = isa::sse2,
  kAvx2 = isa::avx2,
  kAvx512 = isa::avx512
};

// The path the kernels take: the dispatcher's level, at most AVX2 (the kernels without an
// AVX-512 form), or at most AVX-512 (simd_wide(), the kernels that have one).
inline int simd() {
  return isa::at_most(isa::avx2);
}
inline int simd_wide() {
  return isa::at_most(isa::avx512);
}

// The operands of a matrix-vector product, read once on entry: A (m by n, leading dimension
// lda) and the walks of x and y (element 1 of each walk, increments in elements).
template <class T>
struct gemv_operands {
  const T* a;
  index_t lda;
  const T* x;
  index_t incx;
  T* y;
  index_t incy;
  index_t m, n;
  void set(bool plain, const std::int32_t* m_, const std::int32_t* n_, const T* a_,
           const std::int32_t* lda_, const T* x_, const std::int32_t* incx_, T* y_,
           const std::int32_t* incy_) {
    m = *m_;
    n = *n_;
    lda = *lda_;
    incx = *incx_;
    incy = *incy_;
    a = a_;
    x = origin(x_, plain ? n : m, incx);
    y = origin(y_, plain ? m : n, incy);
  }
  index_t leny(bool plain) const { return plain ? m : n; }
};

// Runs the variant of a kernel body for the chosen SIMD path; without an AVX-512 form (null)
// the path stops at AVX2.
template <class Args, class... Flags>
inline void by_simd(void (*scalar)(const Args&, Flags...), void (*sse2)(const Args&, Flags...),
                    void (*avx2)(const Args&, Flags...), void (*avx512)(const Args&, Flags...),
                    const Args& g, Flags... flags) {
  switch (avx512 != nullptr ? simd_wide() : simd()) {
    case kAvx512:
      avx512(g, flags...);
      break;
    case kAvx2:
      avx2(g, flags...);
      break;
    case kSse2:
      sse2(g, flags...);
      break;
    default:
      scalar(g, flags...);
  }
}

// The same for a kernel body with no AVX-512 form.
template <class Args, class... Flags>
inline void by_simd(void (*scalar)(const Args&, Flags...), void (*sse2)(const Args&, Flags...),
                    void (*avx2)(const Args&, Flags...), const Args& g, Flags... flags) {
  using body = void (*)(const Args&, Flags...);
  by_simd(scalar, sse2, avx2, body{nullptr}, g, flags...);
}

// Vector types and their unaligned loads and stores.
typedef double v2d __attribute__((vector_size(16)));
typedef double v4d __attribute__((vector_size(32)));
typedef double v8d __attribute__((vector_size(64)));
typedef float v2f __attribute__((vector_size(8)));
typedef float v4f __attribute__((vector_size(16)));
typedef float v8f __attribute__((vector_size(32)));

// The SSE2 and AVX2 vectors of an element type.
template <class T>
using sse_t = std::conditional_t<sizeof(T) == 8, v2d, v4f>;
template <class T>
using avx_t = std::conditional_t<sizeof(T) == 8, v4d, v8f>;

template <class V>
struct lanes_of {
  static constexpr int value = sizeof(V) / sizeof(decltype(V{}[0]));
};
template <>
struct lanes_of<double> {
  static constexpr int value = 1;
};
template <>
struct lanes_of<float> {
  static constexpr int value = 1;
};
template <class V>
constexpr int lanes = lanes_of<V>::value;

template <class V, class T>
[[gnu::always_inline]] inline V vload(const T* p) {
  V v;
  __builtin_memcpy(&v, p, sizeof(V));
  return v;
}
template <class V, class T>
[[gnu::always_inline]] inline void vstore(T* p, V v) {
  __builtin_memcpy(p, &v, sizeof(V));
}

// The single-precision vector with as many lanes as the double-precision vector V, for the
// kernels that widen single-precision data; widen() loads lanes<V> floats as doubles.
template <class V>
struct narrow_of {
  using type = float;
};
template <>
struct narrow_of<v2d> {
  using type = v2f;
};
template <>
struct narrow_of<v4d> {
  using type = v4f;
};
template <class V>
using narrow_t = typename narrow_of<V>::type;

template <class V>
[[gnu::always_inline]] inline V widen(const float* p) {
  if constexpr (lanes<V> == 1) {
    return static_cast<double>(*p);
  } else if constexpr (lanes<V> == 4) {
    // One conversion from memory (the compiler's generic lowering goes through the stack); only
    // reached on the AVX2 path.
    V v;
    __asm__("vcvtps2pd %1, %0" : "=x"(v) : "m"(*reinterpret_cast<const float(*)[4]>(p)));
    return v;
  } else {
    return __builtin_convertvector(vload<narrow_t<V>>(p), V);
  }
}
template <class V>
[[gnu::always_inline]] inline narrow_t<V> to_single(V v) {
  if constexpr (lanes<V> == 1) {
    return static_cast<float>(v);
  } else {
    return __builtin_convertvector(v, narrow_t<V>);
  }
}

// Transposes a square block of W vectors of W lanes in place: common/simd_transpose.hpp.
using vecops::transpose;

// AVX-512 only: the lanes at p that the mask k selects, the others zero and not read, and the
// store of those lanes alone; the first cnt (0 <= cnt < 8) lanes likewise. A masked access does
// not fault on the lanes left out, so p may lie partly outside any object.
[[gnu::always_inline]] inline v8d load_lanes(const double* p, unsigned char k) {
  v8d r;
  __asm__("vmovupd %1, %0%{%2%}%{z%}"
          : "=v"(r)
          : "m"(*reinterpret_cast<const double(*)[8]>(p)), "Yk"(k));
  return r;
}
[[gnu::always_inline]] inline void store_lanes(double* p, unsigned char k, v8d v) {
  __asm__("vmovupd %1, %0%{%2%}" : "+m"(*reinterpret_cast<double(*)[8]>(p)) : "v"(v), "Yk"(k));
}
[[gnu::always_inline]] inline v8d load_first(const double* p, int cnt) {
  return load_lanes(p, static_cast<unsigned char>((1u << cnt) - 1));
}
[[gnu::always_inline]] inline void store_first(double* p, int cnt, v8d v) {
  store_lanes(p, static_cast<unsigned char>((1u << cnt) - 1), v);
}

// ---- COMPLEX(8) elements in vectors of doubles ----------------------------------------------
// A vector of W doubles holds W/2 complex elements, parts interleaved (re, im, re, im, ...).
// The product of each element e with one complex factor f is formed as
//     e*(f.re, f.re, ...) + swap(e)*(-f.im, f.im, ...)    swap: the two parts of each exchanged
// so that each part is the sum of the two rounded products the scalar code forms, in its order;
// a difference is the sum with the second product's sign flipped, which rounds as the difference
// does (x + (-y) is x - y). With (f.re, -f.re) and (f.im, f.im) it gives conj(e)*f.

namespace detail {
template <class V, std::size_t... L>
[[gnu::always_inline]] inline V swap_parts(V v, std::index_sequence<L...>) {
  using M = decltype(v < v);
  return __builtin_shuffle(v, M{(L ^ 1)...});
}
// One stage of the complex transposition: the elements whose row and column numbers differ in
// bit D change places (vecops::transpose with an element of two lanes).
template <class V, int D, std::size_t... L>
[[gnu::always_inline]] inline void swap_elements(V& lo, V& hi, std::index_sequence<L...>) {
  using M = decltype(lo < lo);
  constexpr int W = sizeof...(L);
  const V a =
      __builtin_shuffle(lo, hi, M{((L / 2) & D ? W + (((L / 2) ^ D) * 2 + (L & 1)) : L)...});
  const V b =
      __builtin_shuffle(lo, hi, M{((L / 2) & D ? W + L : (((L / 2) ^ D) * 2 + (L & 1)))...});
  lo = a;
  hi = b;
}
template <class V, int D, int H>
[[gnu::always_inline]] inline void element_stage(V* v) {
  if constexpr (D < H) {
#pragma GCC unroll 8
    for (int i = 0; i < H; ++i)
      if ((i & D) == 0) swap_elements<V, D>(v[i], v[i | D], std::make_index_sequence<2 * H>{});
    element_stage<V, 2 * D, H>(v);
  }
}
}  // namespace detail

template <class V>
[[gnu::always_inline]] inline V swap_parts(V v) {
  return detail::swap_parts(v, std::make_index_sequence<lanes<V>>{});
}
// The factors of a product by f: e*f = e*re + swap(e)*im; conj(e)*f with (f.re, -f.re) and
// (f.im, f.im).
template <class V>
struct factor {
  V re, im;
  [[gnu::always_inline]] V times(V e) const { return e * re + swap_parts(e) * im; }
};
namespace detail {
template <class V, bool Conj, int R, std::size_t... L>
[[gnu::always_inline]] inline factor<V> factor_of(V f, V nf, std::index_sequence<L...>) {
  using M = decltype(f < f);
  constexpr int W = sizeof...(L);
  if constexpr (Conj) {
    return {__builtin_shuffle(f, nf, M{(L & 1 ? W + 2 * R : 2 * R)...}),
            __builtin_shuffle(f, M{(2 * R + 1 + L * 0)...})};
  } else {
    return {__builtin_shuffle(f, M{(2 * R + L * 0)...}),
            __builtin_shuffle(nf, f, M{(L & 1 ? W + 2 * R + 1 : 2 * R + 1)...})};
  }
}
template <class V, bool Conj, std::size_t... R>
[[gnu::always_inline]] inline void factors_of(V f, factor<V>* out, std::index_sequence<R...>) {
  const V nf = -f;
  ((out[R] = factor_of<V, Conj, R>(f, nf, std::make_index_sequence<lanes<V>>{})), ...);
}
}  // namespace detail
// The factors of the product by the one complex value at f, from two broadcasts (loads, not
// shuffles) and the sign flip of half the lanes.
namespace detail {
template <class V>
[[gnu::always_inline]] inline V splat(const double* p) {
  if constexpr (lanes<V> == 2) {
    return V{*p, *p};
  } else {
    V r;
    __asm__("vbroadcastsd %1, %0" : "=v"(r) : "m"(*p));
    return r;
  }
}
template <class V, int Odd, std::size_t... L>
[[gnu::always_inline]] inline V flip(V v, std::index_sequence<L...>) {
  using M = decltype(v < v);
  using E = decltype(M{}[0]);
  const M m{(int(L & 1) == Odd ? static_cast<E>(std::uint64_t{1} << 63) : E{0})...};
  return reinterpret_cast<V>(reinterpret_cast<M>(v) ^ m);
}
}  // namespace detail
template <class V, bool Conj = false>
[[gnu::always_inline]] inline factor<V> factor_at(const double* f) {
  constexpr auto seq = std::make_index_sequence<lanes<V>>{};
  const V re = detail::splat<V>(f), im = detail::splat<V>(f + 1);
  if constexpr (Conj) {
    return {detail::flip<V, 1>(re, seq), im};
  } else {
    return {re, detail::flip<V, 0>(im, seq)};
  }
}

// The factors of the products by the lanes<V>/2 complex values at f (parts interleaved), from one
// load and shuffles.
template <class V, bool Conj = false>
[[gnu::always_inline]] inline void factors_of(const double* f, factor<V>* out) {
  detail::factors_of<V, Conj>(vload<V>(f), out, std::make_index_sequence<lanes<V> / 2>{});
}
// Transposes H by H complex elements held in H vectors of 2H lanes, in place: on entry vector k
// holds column k, on exit vector l holds row l.
template <class V>
[[gnu::always_inline]] inline void transpose_elements(V* v) {
  detail::element_stage<V, 1, lanes<V> / 2>(v);
}

}  // namespace yla::level12

// A function compiled for AVX2; it runs only where the processor has it (simd() == kAvx2).
#define YLA_AVX2 __attribute__((target("avx2")))
// A function compiled for AVX-512 (F, DQ, BW, VL: the dispatcher's level); it runs only where the
// processor and the system have it (simd_wide() == kAvx512). GCC's loop vectoriser is kept off
// in it: the kernels vectorise by hand, and its AVX-512 complex patterns would fuse products.
#define YLA_AVX512 \
  __attribute__((target("avx512f,avx512dq,avx512bw,avx512vl"), optimize("no-tree-vectorize")))
