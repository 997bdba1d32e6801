// The DOT_PRODUCT frame shared by every generic member (array2/dotprod*.cpp).
#pragma once

#include "array2/dotprod_members.hpp"
#include "array2/elements.hpp"
#include "common/fatal.hpp"

namespace yla::products {

// The function value of a member: integer and logical results of up to 4 bytes come back as a
// 32-bit value, 8-byte ones as 64 bits, real ones in their own precision. Complex results are
// stored through the caller's result address instead.
template <class A, class B>
using dot_value_t = std::conditional_t<
    (is_integer<A> && is_integer<B>) || is_logical<A>,
    std::conditional_t<sizeof(A) == 8 || sizeof(B) == 8, std::int64_t, int32_result>,
    dot_kind_t<A, B>>;

// The sum over i of a(i) * b(i) (CONJG(a(i)) * b(i) for a complex a), in increasing i.
//
//   base of a or of b null  ->  1191 (also when both vectors are empty)
//   n = extent of a; n = 0 or extent of b = 0  ->  zero, no element read
//   extent of b below n  ->  1197 (b would be read beyond its end)
//   s = zero
//   DO i = 1, n:  s = s + term(a(i), b(i))
template <class A, class B>
typename arith_t<A, B, true>::acc dot_sum(const dope_vector<1>* va, const dope_vector<1>* vb) {
  using Ar = arith_t<A, B, true>;
  if (va->base == nullptr || vb->base == nullptr) __f_unassociated_array();
  const word_t n = va->extent[0];
  if (n == 0 || vb->extent[0] == 0) return Ar::zero();
  if (vb->extent[0] < n) __f_nonconformable_array();
  return any_sum<Ar, A, B>(n, static_cast<const char*>(va->base), va->stride[0],
                           static_cast<const char*>(vb->base), vb->stride[0]);
}

template <class A, class B>
dot_value_t<A, B> dot_value(const dope_vector<1>* va, const dope_vector<1>* vb) {
  const auto s = dot_sum<A, B>(va, vb);
  if constexpr (is_logical<A>)
    return s ? 1 : 0;
  else if constexpr (is_integer<A> && is_integer<B>)
    return static_cast<std::make_signed_t<decltype(+s)>>(s);  // the whole wrapped sum
  else
    return s;
}

// Complex results: written once, after the last element has been read.
template <class A, class B>
void dot_complex(dot_kind_t<A, B>* result, const dope_vector<1>* va, const dope_vector<1>* vb) {
  const auto s = dot_sum<A, B>(va, vb);
  store<dot_kind_t<A, B>>(result, {s.re, s.im});
}

}  // namespace yla::products

#define YLA_DOTPROD_VALUE_ENTRY(a, b)                                      \
  YLA_EXPORT yla::products::dot_value_t<yla::a, yla::b> YLA_DOTPROD(a, b)( \
      const yla::dope_vector<1>* va, const yla::dope_vector<1>* vb) {      \
    return yla::products::dot_value<yla::a, yla::b>(va, vb);               \
  }
#define YLA_DOTPROD_COMPLEX_ENTRY(a, b)                                                 \
  YLA_EXPORT void YLA_DOTPROD(a, b)(yla::products::dot_kind_t<yla::a, yla::b> * result, \
                                    const yla::dope_vector<1>* va,                      \
                                    const yla::dope_vector<1>* vb) {                    \
    yla::products::dot_complex<yla::a, yla::b>(result, va, vb);                         \
  }
