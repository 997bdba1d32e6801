// Complex element arithmetic, written out in real operations, with the COMPLEX(4) rule.
//
// Each part of a complex product is one sum or difference of two real products, formed in a
// working precision D and rounded once to the element's precision:
//   mul(p, q)  = p*q       = (p.re*q.re - p.im*q.im, p.re*q.im + p.im*q.re)
//   mulc(p, q) = conj(p)*q = (p.re*q.re + p.im*q.im, p.re*q.im - p.im*q.re)
// in that operand order, the order the vector forms of the kernels use lane by lane.
// COMPLEX(4) in the kernels: the single-precision parts are widened to double first, so the four
// products are exact and only the sum or difference rounds (to double, then once more to single,
// which gives the correctly rounded single-precision part of the exact double expression).
// COMPLEX(8): every product and the sum or difference round to double. Binary128 (D = r16) goes
// through the quad layer. No operation is fused: the library is built without contraction.
#pragma once

#include <type_traits>

#include "common/kinds.hpp"
#include "common/real_ops.hpp"

namespace yla::cplx {

// The exact product of two single-precision values, formed in double precision.
inline double exact(float a, float b) {
  return static_cast<double>(a) * static_cast<double>(b);
}

// The products above with parts in the working precision D (parts of binary128 products are
// binary128 already: their widenings belong to the quad layer).
template <class D, class P, class Q>
inline complex_of<D> mul(const complex_of<P>& p, const complex_of<Q>& q) {
  static_assert(!std::is_same_v<D, r16> || (std::is_same_v<P, r16> && std::is_same_v<Q, r16>));
  const D pr = p.re, pi = p.im, qr = q.re, qi = q.im;
  return {ops::sub(ops::mul(pr, qr), ops::mul(pi, qi)),
          ops::add(ops::mul(pr, qi), ops::mul(pi, qr))};
}
template <class D, class P, class Q>
inline complex_of<D> mulc(const complex_of<P>& p, const complex_of<Q>& q) {
  static_assert(!std::is_same_v<D, r16> || (std::is_same_v<P, r16> && std::is_same_v<Q, r16>));
  const D pr = p.re, pi = p.im, qr = q.re, qi = q.im;
  return {ops::add(ops::mul(pr, qr), ops::mul(pi, qi)),
          ops::sub(ops::mul(pr, qi), ops::mul(pi, qr))};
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

// v as it stands, its parts rounded and held in registers: an optimisation barrier. In
// functions compiled for AVX2, GCC 12's SLP vectoriser can merge a COMPLEX(4) product that feeds
// a second product into one double-precision chain and skip the first product's rounding to
// single precision (the small-dimension kernels' update form, t = alpha*B(l,j) then t*A(i,l),
// showed it). Such code passes the first product through this.
template <class T>
inline complex_of<T> settled(complex_of<T> v) {
  __asm__("" : "+x"(v.re), "+x"(v.im));
  return v;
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
