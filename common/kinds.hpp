// Kind codes and their C++ element types. A kind code names an element's type and its size in
// bytes: l1..l8 logical, i1..i8 integer, r4/r8/r16 real, c8/c16/c32 complex.
#pragma once

#include "common/yla.hpp"

namespace yla {

template <class T>
struct complex_of {
  T re, im;
};

using l1 = std::uint8_t;
using l2 = std::uint16_t;
using l4 = std::uint32_t;
using l8 = std::uint64_t;
using i1 = std::int8_t;
using i2 = std::int16_t;
using i4 = std::int32_t;
using i8 = std::int64_t;
using r4 = float;
using r8 = double;
using r16 = __float128;
using c8 = complex_of<float>;
using c16 = complex_of<double>;
using c32 = complex_of<__float128>;

// A LOGICAL or INTEGER function result of kind K: 64-bit for 8-byte kinds, 32-bit otherwise.
template <class K>
using logical_result = std::conditional_t<sizeof(K) == 8, std::int64_t, int32_result>;

static_assert(sizeof(r16) == 16 && sizeof(c8) == 8 && sizeof(c16) == 16 && sizeof(c32) == 32,
              "kind sizes");

}  // namespace yla
