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
