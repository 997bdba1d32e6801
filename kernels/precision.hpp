// What differs between the four precisions of the kernel layer: the element, its zero and one
// tests, and the routines of each kind. Every precision's routine names are written here once;
// the GEMM and GEMV entry points, the blocked drivers, the small-dimension kernels and the
// kernel-backed members all take them from precision<T>.
#pragma once

#include <cstdint>

#include "common/kinds.hpp"
#include "common/yla.hpp"
#include "kernels/blas_args.hpp"
#include "kernels/blocked/panel_copies.hpp"
#include "kernels/entry/blas_members.hpp"
#include "kernels/level12/level12.hpp"
#include "kernels/unaligned/unaligned.hpp"

// The exported entry points (entry/).
#define YLA_DECLARE_ENTRIES(p, T)                     \
  YLA_EXPORT void YLA_GEMM_NAME(p)(YLA_GEMM_ARGS(T)); \
  YLA_EXPORT void YLA_GEMV_NAME(p)(YLA_GEMV_ARGS(T));
YLA_DECLARE_ENTRIES(s, float)
YLA_DECLARE_ENTRIES(d, double)
YLA_DECLARE_ENTRIES(c, yla::c8)
YLA_DECLARE_ENTRIES(z, yla::c16)
#undef YLA_DECLARE_ENTRIES

namespace yla::kernels {

// The element: IEEE zero and one tests, part by part for complex values, in the element's own
// precision.
template <class R>
struct real_element {
  static constexpr bool is_complex = false;
  static constexpr bool single = sizeof(R) == 4;
  static bool is_zero(R v) { return v == R(0); }
  static bool is_one(R v) { return v == R(1); }
  static R zero() { return R(0); }
  static R one() { return R(1); }
};

template <class R>
struct complex_element {
  using T = complex_of<R>;
  static constexpr bool is_complex = true;
  static constexpr bool single = sizeof(R) == 4;
  static bool is_zero(T v) { return v.re == R(0) && v.im == R(0); }
  static bool is_one(T v) { return v.re == R(1) && v.im == R(0); }
  static T zero() { return {R(0), R(0)}; }
  static T one() { return {R(1), R(0)}; }
};

template <class T>
struct precision;

// The routines every precision has: scaling, the matrix-vector kernel, the panel copies of the
// blocked drivers and the exported GEMM and GEMV entries.
#define YLA_PRECISION_ROUTINES(p)                            \
  static constexpr auto scal = __f___qv_##p##scal_;          \
  static constexpr auto gemv = __f___qv_pp_##p##gemv_;       \
  static constexpr auto stage = __f___qv_##p##ram_to_cache_; \
  static constexpr auto back = __f___qv_##p##cache_to_ram_;  \
  static constexpr auto gemm_entry = YLA_GEMM_NAME(p);       \
  static constexpr auto gemv_entry = YLA_GEMV_NAME(p);

// Real: the dot product and the rank-1 update.
#define YLA_REAL_ROUTINES(p)                      \
  static constexpr auto dot = __f___qv_##p##dot_; \
  static constexpr auto ger = __f___qv_pp_##p##ger_;

// Complex: the update, the two dot products and the two rank-1 updates.
#define YLA_COMPLEX_ROUTINES(p)                        \
  static constexpr auto axpy = __f___qv_##p##axpy_;    \
  static constexpr auto dotu = __f___qv_##p##dotu_;    \
  static constexpr auto dotc = __f___qv_##p##dotc_;    \
  static constexpr auto geru = __f___qv_pp_##p##geru_; \
  static constexpr auto gerc = __f___qv_pp_##p##gerc_;

template <>
struct precision<float> : real_element<float> {
  YLA_PRECISION_ROUTINES(s)
  YLA_REAL_ROUTINES(s)
  static constexpr bool unaligned = false;
};

template <>
struct precision<double> : real_element<double> {
  YLA_PRECISION_ROUTINES(d)
  YLA_REAL_ROUTINES(d)
  // Data that is not 8-byte aligned takes the unaligned variants (unaligned/).
  static constexpr bool unaligned = true;
  static constexpr auto gemm_don = __f___qv_dgemm_don_;
  static constexpr auto gemv_don = __f___qv_dgemv_don_;
  static constexpr auto dot_don = __f___qv_ddot_don_;
};

template <>
struct precision<c8> : complex_element<float> {
  YLA_PRECISION_ROUTINES(c)
  YLA_COMPLEX_ROUTINES(c)
  static constexpr bool unaligned = false;
};

template <>
struct precision<c16> : complex_element<double> {
  YLA_PRECISION_ROUTINES(z)
  YLA_COMPLEX_ROUTINES(z)
  static constexpr bool unaligned = true;
  static constexpr auto gemm_don = __f___qv_zgemm_don_;
  static constexpr auto gemv_don = __f___qv_zgemv_don_;
  static constexpr auto dotc_don = __f___qv_zdotc_don_;
};

#undef YLA_PRECISION_ROUTINES
#undef YLA_REAL_ROUTINES
#undef YLA_COMPLEX_ROUTINES

}  // namespace yla::kernels
