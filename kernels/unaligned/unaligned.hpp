// The shared core of the unaligned REAL(8) and COMPLEX(8) variants.
//
// The unaligned variants of the REAL(8) and COMPLEX(8) dot, matrix-vector and matrix-matrix
// products: the loops and arithmetic of the classic reference routines, every value read and
// written with accesses that need only 4-byte alignment. Each product is rounded before it is
// added; complex products are written out in real operations.
#pragma once

#include <cstdint>

#include "common/complex_arith.hpp"
#include "common/yla.hpp"

// The named variants, every argument by address (the matrix-matrix ones without the hidden
// lengths of the letters).
YLA_INTERNAL void __f___qv_dgemm_don_(const char*, const char*, const std::int32_t*,
                                      const std::int32_t*, const std::int32_t*, const void*,
                                      const void*, const std::int32_t*, const void*,
                                      const std::int32_t*, const void*, void*, const std::int32_t*);
YLA_INTERNAL void __f___qv_zgemm_don_(const char*, const char*, const std::int32_t*,
                                      const std::int32_t*, const std::int32_t*, const void*,
                                      const void*, const std::int32_t*, const void*,
                                      const std::int32_t*, const void*, void*, const std::int32_t*);
YLA_INTERNAL void __f___qv_dgemv_don_(const char*, const std::int32_t*, const std::int32_t*,
                                      const void*, const void*, const std::int32_t*, const void*,
                                      const std::int32_t*, const void*, void*, const std::int32_t*);
YLA_INTERNAL void __f___qv_zgemv_don_(const char*, const std::int32_t*, const std::int32_t*,
                                      const void*, const void*, const std::int32_t*, const void*,
                                      const std::int32_t*, const void*, void*, const std::int32_t*);
YLA_INTERNAL double __f___qv_ddot_don_(const std::int32_t*, const double*, const std::int32_t*,
                                       const double*, const std::int32_t*);
YLA_INTERNAL void __f___qv_zdotc_don_(void*, const std::int32_t*, const void*, const std::int32_t*,
                                      const void*, const std::int32_t*);

namespace yla::unaligned {

struct zval {
  double re, im;
};

// Element traits: the real type and the complex type share one set of loops.
template <class T>
struct elem;

template <>
struct elem<double> {
  static constexpr bool is_complex = false;
  static double zero() { return 0.0; }
  static double one() { return 1.0; }
  static double mul(double a, double b) { return a * b; }
  static double add(double a, double b) { return a + b; }
  static double conj(double a) { return a; }
  static bool is_zero(double a) { return a == 0.0; }
  static bool is_one(double a) { return a == 1.0; }
};

template <>
struct elem<zval> {
  static constexpr bool is_complex = true;
  static zval zero() { return {0.0, 0.0}; }
  static zval one() { return {1.0, 0.0}; }
  // (a, b)(c, d) = (a c - b d, a d + b c), four rounded products, then one rounding each.
  static zval mul(zval p, zval q) {
    const c16 r = cplx::product(c16{p.re, p.im}, c16{q.re, q.im});
    return {r.re, r.im};
  }
  static zval add(zval a, zval b) { return {a.re + b.re, a.im + b.im}; }
  static zval conj(zval a) { return {a.re, -a.im}; }
  static bool is_zero(zval a) { return a.re == 0.0 && a.im == 0.0; }
  static bool is_one(zval a) { return a.re == 1.0 && a.im == 0.0; }
};

// Element i (zero-based, may be negative) of a vector of T at p.
template <class T>
inline T get(const void* p, std::int64_t i) {
  return load<T>(static_cast<const char*>(p) + i * static_cast<std::int64_t>(sizeof(T)));
}
template <class T>
inline void put(void* p, std::int64_t i, T v) {
  store<T>(static_cast<char*>(p) + i * static_cast<std::int64_t>(sizeof(T)), v);
}

// Form letters: 0 as stored, 1 transposed, 2 conjugate-transposed (the transpose for real
// data); -1 for a character that is none of N, n, T, t, C, c.
template <class T>
inline int form(const char* letter) {
  switch (*letter) {
    case 'N':
    case 'n':
      return 0;
    case 'T':
    case 't':
      return 1;
    case 'C':
    case 'c':
      return elem<T>::is_complex ? 2 : 1;
    default:
      return -1;
  }
}

}  // namespace yla::unaligned
