// What the GEMM/GEMV tests share: the routine types of the BLAS argument lists and values of
// any of the four element types built from real and imaginary parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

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

// The entry points of one precision.
template <class E>
struct entry;
template <>
struct entry<float> {
  static constexpr gemm_fn<float> gemm = __f95_sgemm_;
  static constexpr gemv_fn<float> gemv = __f95_sgemv_;
};
template <>
struct entry<double> {
  static constexpr gemm_fn<double> gemm = __f95_dgemm_;
  static constexpr gemv_fn<double> gemv = __f95_dgemv_;
};
template <>
struct entry<c8> {
  static constexpr gemm_fn<c8> gemm = __f95_cgemm_;
  static constexpr gemv_fn<c8> gemv = __f95_cgemv_;
};
template <>
struct entry<c16> {
  static constexpr gemm_fn<c16> gemm = __f95_zgemm_;
  static constexpr gemv_fn<c16> gemv = __f95_zgemv_;
};

}  // namespace blas_test
