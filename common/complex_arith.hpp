// Complex element arithmetic of the kernels, written out in real operations, with the COMPLEX(4)
// rule.
//
// Each part of a complex product is one sum or difference of two real products, formed in a
// working precision D and rounded once to the element's precision:
//   mul(p, q)  = p*q       = (p.re*q.re - p.im*q.im, p.im*q.re + p.re*q.im)
//   mulc(p, q) = conj(p)*q = (p.re*q.re + p.im*q.im, p.re*q.im - p.im*q.re)
// COMPLEX(4): the single-precision parts are widened to double first, so the four products are
// exact and only the sum or difference rounds (to double, then once more to single, which gives
// the correctly rounded single-precision part of the exact double expression). COMPLEX(8): every
// product and the sum or difference round to double. No operation is fused: the library is built
// without contraction.
#pragma once

#include "common/kinds.hpp"

namespace yla::cplx {

// The exact product of two single-precision values, formed in double precision.
inline double exact(float a, float b) {
  return static_cast<double>(a) * static_cast<double>(b);
}

// The products above with parts in the working precision D.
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

// The product of two elements of one kind, in that kind: the rule above (working precision
// double for COMPLEX(4) and COMPLEX(8)).
template <class T>
inline complex_of<T> product(const complex_of<T>& p, const complex_of<T>& q) {
  return narrow<T>(mul<double>(p, q));
}

template <class T>
inline bool is_zero(const complex_of<T>& v) {
  return v.re == 0 && v.im == 0;
}
template <class T>
inline bool is_one(const complex_of<T>& v) {
  return v.re == 1 && v.im == 0;
}

}  // namespace yla::cplx
