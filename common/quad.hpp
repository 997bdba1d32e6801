// Quadruple-precision (binary128) arithmetic for the library's REAL(16) and COMPLEX(16) work.
// Each routine is one correctly rounded operation in the rounding mode in force, or an exact
// conversion; they sit on GCC's __float128, whose operations are soft-float routines of
// libgcc.a linked into each library. No member does binary128 arithmetic any other way.
#pragma once

#include "common/kinds.hpp"

namespace yla::quad {

inline r16 _Q_add(r16 a, r16 b) {
  return a + b;
}
inline r16 _Q_sub(r16 a, r16 b) {
  return a - b;
}
inline r16 _Q_mul(r16 a, r16 b) {
  return a * b;
}
inline r16 _Q_neg(r16 a) {
  return -a;
}

// Exact widenings.
inline r16 _Q_itoq(std::int32_t v) {
  return static_cast<r16>(v);
}
inline r16 _Q_lltoq(std::int64_t v) {
  return static_cast<r16>(v);
}
inline r16 _Q_stoq(float v) {
  return static_cast<r16>(v);
}
inline r16 _Q_dtoq(double v) {
  return static_cast<r16>(v);
}

// Narrowings, one rounding each.
inline double _Q_qtod(r16 a) {
  return static_cast<double>(a);
}
inline float _Q_qtos(r16 a) {
  return static_cast<float>(a);
}

}  // namespace yla::quad
