// The level-1/2 kernels' toolkit: vector walk, prefetch, complex products, SIMD width.
//
// Helpers shared by the level-1/2 kernels: the vector walk, software prefetch, and the choice of
// the SIMD width.
//
// The kernels vectorise only across independent results (rows of y, columns of a dot-product
// block, elements of A), so every lane performs exactly the scalar operations in the scalar
// order. Vectors are GCC vector extensions of 2 (SSE2, always present on x86-64 and in our
// 32-bit build) or 4 (AVX2) doubles, and 4 or 8 floats; the scalar path uses plain values.
#pragma once

#include <cpuid.h>

#include <cstddef>
#include <cstdint>

#include "common/kinds.hpp"
#include "common/yla.hpp"

extern "C" {
// Which SIMD path the kernels take: 0 not chosen yet, 1 scalar, 2 SSE2, 3 AVX2. Chosen on first
// use from what the processor and the operating system support; a test may set it to a lower
// level to run another path on the same data.
extern __attribute__((visibility("hidden"))) int __f___qv_level12_simd;
}

namespace yla::kern {

using index_t = std::ptrdiff_t;  // element counts and byte distances, at full width

// Element k (from 0) of a vector of `len` elements with increment `inc` lies at
// origin(v, len, inc) + k*inc: a negative increment starts the walk at the far end, a zero one
// stays on the first element.
template <class T>
inline T* origin(T* v, index_t len, index_t inc) {
  return inc >= 0 ? v : v + (1 - len) * inc;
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

// The exact product of two single-precision values, formed in double precision.
inline double exact(float a, float b) {
  return static_cast<double>(a) * static_cast<double>(b);
}

// Complex products, each part one difference or sum of two products, in the precision D of the
// parts: single-precision parts are widened first, so their products are exact in double
// precision and only the sum or difference rounds.
//   mul(p, q)  = p*q       = (p.re*q.re - p.im*q.im, p.im*q.re + p.re*q.im)
//   mulc(p, q) = conj(p)*q = (p.re*q.re + p.im*q.im, p.re*q.im - p.im*q.re)
template <class D, class P, class Q>
inline complex_of<D> mul(const complex_of<P>& p, const complex_of<Q>& q) {
  const D pr = p.re, pi = p.im, qr = q.re, qi = q.im;
  return {pr * qr - pi * qi, pi * qr + pr * qi};
}
template <class D, class P, class Q>
inline complex_of<D> mulc(const complex_of<P>& p, const complex_of<Q>& q) {
  const D pr = p.re, pi = p.im, qr = q.re, qi = q.im;
  return {pr * qr + pi * qi, pr * qi - pi * qr};
}
// Each part rounded to the precision of T.
template <class T, class D>
inline complex_of<T> narrow(const complex_of<D>& v) {
  return {static_cast<T>(v.re), static_cast<T>(v.im)};
}
template <class T>
inline bool is_zero(const complex_of<T>& v) {
  return v.re == 0 && v.im == 0;
}
template <class T>
inline bool is_one(const complex_of<T>& v) {
  return v.re == 1 && v.im == 0;
}

enum simd_level : int { kScalar = 1, kSse2 = 2, kAvx2 = 3 };

inline int probe_simd() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return kSse2;
  if (!(c & bit_OSXSAVE) || !(c & bit_AVX)) return kSse2;
  unsigned lo, hi;
  __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  if ((lo & 6) != 6) return kSse2;
  if (__get_cpuid_max(0, nullptr) < 7) return kSse2;
  __cpuid_count(7, 0, a, b, c, d);
  return (b & bit_AVX2) ? kAvx2 : kSse2;
}

inline int simd() {
  int s = __atomic_load_n(&__f___qv_level12_simd, __ATOMIC_RELAXED);
  if (s == 0) {
    s = probe_simd();
    __atomic_store_n(&__f___qv_level12_simd, s, __ATOMIC_RELAXED);
  }
  return s;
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

// Runs the variant of a kernel body for the chosen SIMD path.
template <class Args, class... Flags>
inline void by_simd(void (*scalar)(const Args&, Flags...), void (*sse2)(const Args&, Flags...),
                    void (*avx2)(const Args&, Flags...), const Args& g, Flags... flags) {
  switch (simd()) {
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

// Vector types and their unaligned loads and stores.
typedef double v2d __attribute__((vector_size(16)));
typedef double v4d __attribute__((vector_size(32)));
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

// Transposes a square block of W vectors of W lanes in place: on entry vector k holds column k
// (v[k][l] = B(l, k)), on exit vector l holds row l (v[l][k] = B(l, k)).
template <class V>
[[gnu::always_inline]] inline void transpose(V* v) {
  if constexpr (lanes<V> == 2) {
    const V t0 = __builtin_shuffle(v[0], v[1], (decltype(v[0] < v[0])){0, 2});
    const V t1 = __builtin_shuffle(v[0], v[1], (decltype(v[0] < v[0])){1, 3});
    v[0] = t0;
    v[1] = t1;
  } else if constexpr (lanes<V> == 4) {
    using M = decltype(v[0] < v[0]);
    const V t0 = __builtin_shuffle(v[0], v[1], M{0, 4, 2, 6});
    const V t1 = __builtin_shuffle(v[0], v[1], M{1, 5, 3, 7});
    const V t2 = __builtin_shuffle(v[2], v[3], M{0, 4, 2, 6});
    const V t3 = __builtin_shuffle(v[2], v[3], M{1, 5, 3, 7});
    v[0] = __builtin_shuffle(t0, t2, M{0, 1, 4, 5});
    v[1] = __builtin_shuffle(t1, t3, M{0, 1, 4, 5});
    v[2] = __builtin_shuffle(t0, t2, M{2, 3, 6, 7});
    v[3] = __builtin_shuffle(t1, t3, M{2, 3, 6, 7});
  }
}

}  // namespace yla::kern

// A function compiled for AVX2; it runs only where the processor has it (simd() == kAvx2).
#define YLA_AVX2 __attribute__((target("avx2")))
