// Element arithmetic of DOT_PRODUCT and MATMUL: one template per class of kind pairs, shared by
// every product form (DOT_PRODUCT, vector by matrix, matrix by vector, matrix by matrix), so
// that one result element is computed the same way, bit for bit, in every form.
//
// Every class keeps one running sum (two for complex results) that starts at zero (+0 for
// floating sums) and takes one term at a time in increasing index order:
//
//   s = 0
//   DO p = 1, k
//     s = s + term(a(p), b(p))          (the term rounded before it is added)
//   END DO
//
// - integer: both elements sign-extended to 32 bits (64 when either is INTEGER(8)); products
//   and sums wrap in that width (unsigned arithmetic: no overflow is undefined);
// - real and complex: each value converted to the working precision W (INTEGER(1), (2) through
//   32 bits, INTEGER(8) directly, never by way of another precision), each product rounded to
//   W, complex products by common/complex_arith.hpp, the term rounded to the sum's
//   precision P and added to the sum in P. W is wider than P only in the six DOT_PRODUCT pairs
//   of a complex with a real of greater precision (r8c8, r16c8, r16c16 and mirrors), whose
//   result keeps the complex operand's kind. Binary128 arithmetic goes through common/quad.hpp.
// - logical: a pair is true when the AND of the two elements, sign-extended to 32 bits (64 when
//   either is LOGICAL(8)), is non-zero; the walk stops at the first true pair.
//
// DOT_PRODUCT conjugates its first operand; MATMUL conjugates nothing. A complex value times a
// real or integer value multiplies each part by that value (never a zero imaginary part).
// Elements are read with unaligned loads, so 4-byte alignment suffices for every kind.
#pragma once

#include <type_traits>

#include "common/complex_arith.hpp"
#include "common/dope.hpp"
#include "common/kinds.hpp"
#include "common/quad.hpp"
#include "common/real_ops.hpp"
#include "array2/products_isa.hpp"

namespace yla::products {

// ---- Kind classes ---------------------------------------------------------------------------

template <class K>
constexpr bool is_logical = std::is_integral_v<K>&& std::is_unsigned_v<K>;
template <class K>
constexpr bool is_integer = std::is_integral_v<K>&& std::is_signed_v<K>;
template <class K>
constexpr bool is_complex = false;
template <class T>
constexpr bool is_complex<complex_of<T>> = true;
template <class K>
constexpr bool is_real = std::is_same_v<K, r4> || std::is_same_v<K, r8> || std::is_same_v<K, r16>;

// Precision of a real kind or of a complex kind's parts; void for integers and logicals.
template <class K>
struct precision {
  using type = std::conditional_t<is_real<K>, K, void>;
};
template <class T>
struct precision<complex_of<T>> {
  using type = T;
};
template <class K>
using precision_t = typename precision<K>::type;

// The working precision of a pair with a real or complex operand: the greater precision of the
// two (an integer operand has none of its own).
template <class A, class B>
struct working {
  static auto pick() {
    using PA = precision_t<A>;
    using PB = precision_t<B>;
    if constexpr (std::is_void_v<PA>)
      return PB{};
    else if constexpr (std::is_void_v<PB>)
      return PA{};
    else if constexpr (sizeof(PA) >= sizeof(PB))
      return PA{};
    else
      return PB{};
  }
  using type = decltype(pick());
};
template <class A, class B>
using working_t = typename working<A, B>::type;

template <std::size_t N>
using integer_of =
    std::conditional_t<N == 1, i1,
                       std::conditional_t<N == 2, i2, std::conditional_t<N == 4, i4, i8>>>;
template <std::size_t N>
using logical_of =
    std::conditional_t<N == 1, l1,
                       std::conditional_t<N == 2, l2, std::conditional_t<N == 4, l4, l8>>>;

// MATMUL's result kind (the same in the three MATMUL forms): the wider integer or logical, the
// other operand's kind with an integer, and otherwise the greater precision, complex when either
// operand is.
template <class A, class B>
struct matmul_kind {
  static auto pick() {
    if constexpr (is_logical<A>)
      return logical_of<(sizeof(A) > sizeof(B) ? sizeof(A) : sizeof(B))>{};
    else if constexpr (is_integer<A> && is_integer<B>)
      return integer_of<(sizeof(A) > sizeof(B) ? sizeof(A) : sizeof(B))>{};
    else if constexpr (is_complex<A> || is_complex<B>)
      return complex_of<working_t<A, B>>{};
    else
      return working_t<A, B>{};
  }
  using type = decltype(pick());
};

// DOT_PRODUCT's result kind: MATMUL's, except that a complex with a real keeps the complex
// operand's own kind.
template <class A, class B>
using dot_kind_t = std::conditional_t<
    is_complex<A> && is_real<B>, A,
    std::conditional_t<is_real<A> && is_complex<B>, B, typename matmul_kind<A, B>::type>>;

// ---- Values in the working precision ---------------------------------------------------------

#define YLA_INLINE [[gnu::always_inline]] inline

// One rounded operation in the working precision (binary128 through the quad layer).
using ops::add;
using ops::mul;
using ops::neg;
using ops::sub;

// The integer or real element at p (of kind K) as a value of precision P: exact, except an
// INTEGER(4) or (8) into binary32 and an INTEGER(8) into binary64, each rounded once.
template <class P, class K>
YLA_INLINE P to(const char* p) {
  const K v = load<K>(p);
  if constexpr (std::is_same_v<K, P>) {
    return v;
  } else if constexpr (is_integer<K> && sizeof(K) == 8) {
    if constexpr (std::is_same_v<P, r16>)
      return quad::_Q_lltoq(v);
    else
      return static_cast<P>(v);
  } else if constexpr (is_integer<K>) {
    const std::int32_t w = v;
    if constexpr (std::is_same_v<P, r16>)
      return quad::_Q_itoq(w);
    else
      return static_cast<P>(w);
  } else if constexpr (std::is_same_v<P, r16>) {
    if constexpr (std::is_same_v<K, r4>)
      return quad::_Q_stoq(v);
    else
      return quad::_Q_dtoq(v);
  } else {
    static_assert(sizeof(P) > sizeof(K), "only widening conversions of operands");
    return static_cast<P>(v);
  }
}

// The complex element at p, each part as a value of precision P (exact).
template <class P, class K>
YLA_INLINE complex_of<P> parts(const char* p) {
  using T = precision_t<K>;
  return {to<P, T>(p), to<P, T>(p + sizeof(T))};
}

// A product of precision W rounded to the sum's precision P.
template <class P, class W>
YLA_INLINE P narrow(W v) {
  if constexpr (std::is_same_v<P, W>)
    return v;
  else if constexpr (std::is_same_v<W, r16> && std::is_same_v<P, r8>)
    return quad::_Q_qtod(v);
  else if constexpr (std::is_same_v<W, r16>)
    return quad::_Q_qtos(v);
  else
    return static_cast<P>(v);
}

// ---- One class of pairs: the running sum and one term ----------------------------------------
//
// An arithmetic class provides
//   acc                 the running sum of one result element;
//   acc zero()          its start;
//   bool step(s, a, b)  adds the term of the elements at a and b; true when the sum is decided
//                       (only the logical class stops early);
//   acc resume<R>(p)    (numeric classes) a sum continued from the MATMUL result element at p,
//                       which holds the sum of the earlier terms: the same value for real and
//                       complex sums, the same low-order bytes for integer ones (which wrap);
// and the form's frame turns the final sum into its result.

template <class A, class B>
struct integer_arith {
  using acc = std::conditional_t<sizeof(A) == 8 || sizeof(B) == 8, std::uint64_t, std::uint32_t>;
  template <class K>
  static acc value(const char* p) {
    return static_cast<acc>(static_cast<std::make_signed_t<acc>>(load<K>(p)));
  }
  static acc zero() { return 0; }
  template <class R>
  YLA_INLINE static acc resume(const char* p) {
    return static_cast<acc>(load<R>(p));
  }
  YLA_INLINE static bool step(acc& s, const char* a, const char* b) {
    s += value<A>(a) * value<B>(b);
    return false;
  }
};

template <class A, class B>
struct logical_arith {
  using wide = std::conditional_t<sizeof(A) == 8 || sizeof(B) == 8, std::int64_t, std::int32_t>;
  using acc = bool;
  template <class K>
  static wide value(const char* p) {
    return static_cast<std::make_signed_t<K>>(load<K>(p));
  }
  static acc zero() { return false; }
  YLA_INLINE static bool step(acc& s, const char* a, const char* b) {
    s = (value<A>(a) & value<B>(b)) != 0;
    return s;
  }
};

template <class A, class B>
struct real_arith {
  using acc = working_t<A, B>;
  static acc zero() { return acc(0); }
  template <class R>
  YLA_INLINE static acc resume(const char* p) {
    return load<R>(p);
  }
  YLA_INLINE static bool step(acc& s, const char* a, const char* b) {
    s = add(s, mul(to<acc, A>(a), to<acc, B>(b)));
    return false;
  }
};

// Conj: DOT_PRODUCT, which conjugates a complex first operand and sums in the precision of its
// result kind (below the working precision in the six pairs named above).
template <class A, class B, bool Conj>
struct complex_arith {
  using W = working_t<A, B>;
  using P =
      precision_t<std::conditional_t<Conj, dot_kind_t<A, B>, typename matmul_kind<A, B>::type>>;
  using acc = complex_of<P>;
  // A term that adds or subtracts two products (see array2/products_isa.hpp).
  static constexpr bool two_product_terms = is_complex<A> && is_complex<B>;
  static acc zero() { return {P(0), P(0)}; }
  template <class R>
  YLA_INLINE static acc resume(const char* p) {
    return load<R>(p);
  }
  YLA_INLINE static bool step(acc& s, const char* pa, const char* pb) {
    P tr, ti;
    if constexpr (is_complex<A> && is_complex<B>) {
      static_assert(std::is_same_v<P, W>);
      const complex_of<W> a = parts<W, A>(pa), b = parts<W, B>(pb);
      const complex_of<W> t = Conj ? cplx::mulc<W>(a, b) : cplx::mul<W>(a, b);
      tr = t.re;
      ti = t.im;
    } else if constexpr (is_complex<A>) {
      const W y = to<W, B>(pb);
      const complex_of<W> a = parts<W, A>(pa);
      tr = narrow<P>(mul(a.re, y));
      ti = narrow<P>(mul(a.im, Conj ? neg(y) : y));
    } else {
      const W x = to<W, A>(pa);
      const complex_of<W> b = parts<W, B>(pb);
      tr = narrow<P>(mul(x, b.re));
      ti = narrow<P>(mul(x, b.im));
    }
    s.re = add(s.re, tr);
    s.im = add(s.im, ti);
    return false;
  }
};

template <class A, class B, bool Conj>
using arith_t = std::conditional_t<
    is_logical<A>, logical_arith<A, B>,
    std::conditional_t<is_integer<A> && is_integer<B>, integer_arith<A, B>,
                       std::conditional_t<is_complex<A> || is_complex<B>, complex_arith<A, B, Conj>,
                                          real_arith<A, B>>>>;

// ---- The element sum ------------------------------------------------------------------------

// The sum of k terms: term p pairs the element at a + (p-1)*sa with the element at b + (p-1)*sb
// (wrapping address arithmetic; a stride of 0 repeats one element).
//
//   s = zero
//   DO p = 1, k
//     s = s + term(a + (p-1)*sa, b + (p-1)*sb)      (logical: stop at the first true pair)
template <class Ar>
inline typename Ar::acc element_sum(word_t k, const char* a, sword_t sa, const char* b,
                                    sword_t sb) {
  typename Ar::acc s = Ar::zero();
  for (; k != 0; --k, a += sa, b += sb)
    if (Ar::step(s, a, b)) break;
  return s;
}

// Integer classes: their sums wrap, so any grouping of the terms gives the same bits.
template <class Ar>
constexpr bool wrapping_class =
    std::is_integral_v<typename Ar::acc> && !std::is_same_v<typename Ar::acc, bool>;

// An integer sum of k terms of two dense runs, grouped in G interleaved partial sums (the sum
// wraps, so the grouping does not change its bits).
template <class Ar, class A, class B>
YLA_INLINE typename Ar::acc wrapped_dot(word_t k, const char* a, const char* b) {
  constexpr int G = 16;
  typename Ar::acc part[G] = {};
  for (; k >= G; k -= G, a += G * sizeof(A), b += G * sizeof(B))
    for (int g = 0; g < G; ++g) Ar::step(part[g], a + g * sizeof(A), b + g * sizeof(B));
  typename Ar::acc s = 0;
  for (int g = 0; g < G; ++g) s += part[g];
  for (; k != 0; --k, a += sizeof(A), b += sizeof(B)) Ar::step(s, a, b);
  return s;
}

// The sum of k terms, as element_sum; dense runs take the loops below (integer sums grouped
// through wrapped_dot, floating sums four terms per pass in order).
template <class Ar, class A, class B>
YLA_INLINE typename Ar::acc any_sum(word_t k, const char* a, sword_t a_step, const char* b,
                                    sword_t b_step) {
  if constexpr (wrapping_class<Ar>) {
    if (a_step == sword_t{sizeof(A)} && b_step == sword_t{sizeof(B)}) {
      typename Ar::acc s;
      with_isa([&] __attribute__((always_inline)) { s = wrapped_dot<Ar, A, B>(k, a, b); });
      return s;
    }
  } else if constexpr (std::is_floating_point_v<typename Ar::acc> ||
                       std::is_same_v<typename Ar::acc, c8> ||
                       std::is_same_v<typename Ar::acc, c16>) {
    if (a_step == sword_t{sizeof(A)} && b_step == sword_t{sizeof(B)}) {
      // Dense runs: four terms per pass, their products formed ahead, added in order.
      typename Ar::acc s = Ar::zero();
      for (; k >= 4; k -= 4, a += 4 * sizeof(A), b += 4 * sizeof(B)) {
#pragma GCC unroll 4
        for (int g = 0; g < 4; ++g) Ar::step(s, a + g * sizeof(A), b + g * sizeof(B));
        // The two sums of a complex result in registers of their own: GCC otherwise pairs them
        // in one vector kept in memory between passes, which lengthens the chain of additions.
        if constexpr (!std::is_floating_point_v<typename Ar::acc>) asm("" : "+x"(s.re), "+x"(s.im));
      }
      for (; k != 0; --k, a += sizeof(A), b += sizeof(B)) Ar::step(s, a, b);
      return s;
    }
  }
  return element_sum<Ar>(k, a, a_step, b, b_step);
}

// MATMUL's result element from a final sum: integers keep the low-order bytes of the sum,
// logicals are 1 or 0 of the result's width.
template <class R, class S>
inline void put_element(char* out, S s) {
  if constexpr (is_integer<R> || is_logical<R>)
    store<R>(out, static_cast<R>(s));
  else
    store<R>(out, s);
}

}  // namespace yla::products
