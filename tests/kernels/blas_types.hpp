// What the GEMM/GEMV tests share: the routine types of the BLAS argument lists, values of any of
// the four element types built from real and imaginary parts, and one table of the four
// precisions with the type list the typed tests run over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include <gtest/gtest.h>

#include "common/kinds.hpp"

namespace blas_test {

using i32 = std::int32_t;
using yla::c16;
using yla::c8;

template <class E>
using gemm_fn = void (*)(const char*, const char*, const i32*, const i32*, const i32*, const E*,
                         const E*, const i32*, const E*, const i32*, const E*, E*, const i32*,
                         std::size_t, std::size_t);
template <class E>
using gemv_fn = void (*)(const char*, const i32*, const i32*, const E*, const E*, const i32*,
                         const E*, const i32*, const E*, E*, const i32*, std::size_t);

template <class E>
constexpr bool is_complex = std::is_same_v<E, c8> || std::is_same_v<E, c16>;

// (re, im) as an element of type E; real types take re alone.
template <class E>
E scalar(double re, double im = 0) {
  if constexpr (is_complex<E>) {
    using R = decltype(E{}.re);
    return E{static_cast<R>(re), static_cast<R>(im)};
  } else {
    return static_cast<E>(re);
  }
}

template <class E>
double re_of(E v) {
  if constexpr (is_complex<E>)
    return v.re;
  else
    return v;
}

}  // namespace blas_test

// The exported GEMM and GEMV entry points of the four precisions.
extern "C" {
void __f95_sgemm_(const char*, const char*, const std::int32_t*, const std::int32_t*,
                  const std::int32_t*, const float*, const float*, const std::int32_t*,
                  const float*, const std::int32_t*, const float*, float*, const std::int32_t*,
                  std::size_t, std::size_t);
void __f95_dgemm_(const char*, const char*, const std::int32_t*, const std::int32_t*,
                  const std::int32_t*, const double*, const double*, const std::int32_t*,
                  const double*, const std::int32_t*, const double*, double*, const std::int32_t*,
                  std::size_t, std::size_t);
void __f95_cgemm_(const char*, const char*, const std::int32_t*, const std::int32_t*,
                  const std::int32_t*, const yla::c8*, const yla::c8*, const std::int32_t*,
                  const yla::c8*, const std::int32_t*, const yla::c8*, yla::c8*,
                  const std::int32_t*, std::size_t, std::size_t);
void __f95_zgemm_(const char*, const char*, const std::int32_t*, const std::int32_t*,
                  const std::int32_t*, const yla::c16*, const yla::c16*, const std::int32_t*,
                  const yla::c16*, const std::int32_t*, const yla::c16*, yla::c16*,
                  const std::int32_t*, std::size_t, std::size_t);
void __f95_sgemv_(const char*, const std::int32_t*, const std::int32_t*, const float*, const float*,
                  const std::int32_t*, const float*, const std::int32_t*, const float*, float*,
                  const std::int32_t*, std::size_t);
void __f95_dgemv_(const char*, const std::int32_t*, const std::int32_t*, const double*,
                  const double*, const std::int32_t*, const double*, const std::int32_t*,
                  const double*, double*, const std::int32_t*, std::size_t);
void __f95_cgemv_(const char*, const std::int32_t*, const std::int32_t*, const yla::c8*,
                  const yla::c8*, const std::int32_t*, const yla::c8*, const std::int32_t*,
                  const yla::c8*, yla::c8*, const std::int32_t*, std::size_t);
void __f95_zgemv_(const char*, const std::int32_t*, const std::int32_t*, const yla::c16*,
                  const yla::c16*, const std::int32_t*, const yla::c16*, const std::int32_t*,
                  const yla::c16*, yla::c16*, const std::int32_t*, std::size_t);
}

namespace blas_test {

// The four element types, in the order the typed tests run them.
using precisions = ::testing::Types<float, double, c8, c16>;

// What the tests need of one precision: the type of a real or imaginary part, the routines'
// precision letter, the exported GEMM and GEMV, the reference library's GEMM and the internal
// routines looked up by name (the blocked driver, whose name also prefixes its kernels', the
// small-dimension GEMM and the matrix-vector kernel).
template <class E>
struct precision;

#define YLA_TEST_PRECISION(E, R, L)                                       \
  template <>                                                             \
  struct precision<E> {                                                   \
    using part = R;                                                       \
    static constexpr char letter = #L[0];                                 \
    static constexpr gemm_fn<E> gemm = __f95_##L##gemm_;                  \
    static constexpr gemv_fn<E> gemv = __f95_##L##gemv_;                  \
    static constexpr const char* reference_gemm = #L "gemm_";             \
    static constexpr const char* blocked = "__f___qv_pp_" #L "gemm_";     \
    static constexpr const char* small = "__f___qv_pp_" #L "gemm_asp_";   \
    static constexpr const char* gemv_kernel = "__f___qv_pp_" #L "gemv_"; \
  };
YLA_TEST_PRECISION(float, float, s)
YLA_TEST_PRECISION(double, double, d)
YLA_TEST_PRECISION(c8, float, c)
YLA_TEST_PRECISION(c16, double, z)
#undef YLA_TEST_PRECISION

}  // namespace blas_test
