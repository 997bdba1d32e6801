// One rounded real operation in the precision of its operands: plain operators, binary128 by way
// of the quad layer. Scalars and GCC vectors alike.
#pragma once

#include "common/kinds.hpp"
#include "common/quad.hpp"

namespace yla::ops {

template <class T>
[[gnu::always_inline]] inline T add(T a, T b) {
  return a + b;
}
template <class T>
[[gnu::always_inline]] inline T sub(T a, T b) {
  return a - b;
}
template <class T>
[[gnu::always_inline]] inline T mul(T a, T b) {
  return a * b;
}
template <class T>
[[gnu::always_inline]] inline T neg(T a) {
  return -a;
}
inline r16 add(r16 a, r16 b) {
  return quad::_Q_add(a, b);
}
inline r16 sub(r16 a, r16 b) {
  return quad::_Q_sub(a, b);
}
inline r16 mul(r16 a, r16 b) {
  return quad::_Q_mul(a, b);
}
inline r16 neg(r16 a) {
  return quad::_Q_neg(a);
}

}  // namespace yla::ops
