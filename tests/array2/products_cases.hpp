// Shared by the DOT_PRODUCT and MATMUL tests: the entry points of every kind pair with the
// result each one delivers, element values of any kind, and operands built on the fixture.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "array2/product_pairs.hpp"
#include "common/fixture.hpp"
#include "common/kinds.hpp"
#include "products_oracle.h"

namespace products_test {

using fixture::sword_t;
using fixture::word_t;
using c8 = yla::c8;
using c16 = yla::c16;
using c32 = yla::c32;
using r16 = __float128;

// ---- Entry points -----------------------------------------------------------------------------

using vec_fn = void (*)(word_t*, const word_t*, const word_t*);  // MATMUL a12, a21, a22

// DOT_PRODUCT returns integer and logical results of up to 4 bytes as 32 bits, 8-byte ones as
// 64 bits, reals in their own precision; complex results go through a result address.
#define DOT_DECL(R, a, b) extern "C" R __f_dotprod_s1_##a##b(const word_t*, const word_t*);
#define DOT_I32(X, ...)                                                                       \
  X(__VA_ARGS__, i1, i1)                                                                      \
  X(__VA_ARGS__, i1, i2)                                                                      \
  X(__VA_ARGS__, i1, i4)                                                                      \
  X(__VA_ARGS__, i2, i1) X(__VA_ARGS__, i2, i2) X(__VA_ARGS__, i2, i4) X(__VA_ARGS__, i4, i1) \
      X(__VA_ARGS__, i4, i2) X(__VA_ARGS__, i4, i4)
#define DOT_I64(X, ...)  \
  X(__VA_ARGS__, i1, i8) \
  X(__VA_ARGS__, i2, i8) \
  X(__VA_ARGS__, i4, i8) \
  X(__VA_ARGS__, i8, i1) X(__VA_ARGS__, i8, i2) X(__VA_ARGS__, i8, i4) X(__VA_ARGS__, i8, i8)
#define DOT_R4(X, ...)                                                                        \
  X(__VA_ARGS__, i1, r4)                                                                      \
  X(__VA_ARGS__, i2, r4)                                                                      \
  X(__VA_ARGS__, i4, r4)                                                                      \
  X(__VA_ARGS__, i8, r4) X(__VA_ARGS__, r4, i1) X(__VA_ARGS__, r4, i2) X(__VA_ARGS__, r4, i4) \
      X(__VA_ARGS__, r4, i8)
#define DOT_R8(X, ...)                                                                        \
  X(__VA_ARGS__, i1, r8)                                                                      \
  X(__VA_ARGS__, i2, r8)                                                                      \
  X(__VA_ARGS__, i4, r8)                                                                      \
  X(__VA_ARGS__, i8, r8) X(__VA_ARGS__, r8, i1) X(__VA_ARGS__, r8, i2) X(__VA_ARGS__, r8, i4) \
      X(__VA_ARGS__, r8, i8) X(__VA_ARGS__, r4, r8) X(__VA_ARGS__, r8, r4)
#define DOT_R16(X, ...)                                                                           \
  X(__VA_ARGS__, i1, r16)                                                                         \
  X(__VA_ARGS__, i2, r16)                                                                         \
  X(__VA_ARGS__, i4, r16)                                                                         \
  X(__VA_ARGS__, i8, r16) X(__VA_ARGS__, r16, i1) X(__VA_ARGS__, r16, i2) X(__VA_ARGS__, r16, i4) \
      X(__VA_ARGS__, r16, i8) X(__VA_ARGS__, r16, r4) X(__VA_ARGS__, r16, r8)                     \
          X(__VA_ARGS__, r16, r16) X(__VA_ARGS__, r4, r16) X(__VA_ARGS__, r8, r16)
#define DOT_L32(X, ...)                                                                       \
  X(__VA_ARGS__, l1, l1)                                                                      \
  X(__VA_ARGS__, l1, l2)                                                                      \
  X(__VA_ARGS__, l1, l4)                                                                      \
  X(__VA_ARGS__, l2, l1) X(__VA_ARGS__, l2, l2) X(__VA_ARGS__, l2, l4) X(__VA_ARGS__, l4, l1) \
      X(__VA_ARGS__, l4, l2) X(__VA_ARGS__, l4, l4)
#define DOT_L64(X, ...)  \
  X(__VA_ARGS__, l1, l8) \
  X(__VA_ARGS__, l2, l8) \
  X(__VA_ARGS__, l4, l8) \
  X(__VA_ARGS__, l8, l1) X(__VA_ARGS__, l8, l2) X(__VA_ARGS__, l8, l4) X(__VA_ARGS__, l8, l8)
DOT_I32(DOT_DECL, std::int32_t)
DOT_I64(DOT_DECL, std::int64_t)
DOT_R4(DOT_DECL, float)
DOT_R8(DOT_DECL, double)
DOT_R16(DOT_DECL, __float128)
DOT_L32(DOT_DECL, std::int32_t)
DOT_L64(DOT_DECL, std::int64_t)
#define DOT_COMPLEX_DECL(a, b) \
  extern "C" void __f_dotprod_s1_##a##b(void*, const word_t*, const word_t*);
YLA_PAIRS_COMPLEX(DOT_COMPLEX_DECL)

#define MATMUL_DECL(a, b)                                                       \
  extern "C" void __f_matmul_a12_##a##b(word_t*, const word_t*, const word_t*); \
  extern "C" void __f_matmul_a21_##a##b(word_t*, const word_t*, const word_t*); \
  extern "C" void __f_matmul_a22_##a##b(word_t*, const word_t*, const word_t*);
YLA_PAIRS_GENERIC(MATMUL_DECL)
#define MATMUL_A12_DECL(a, b) \
  extern "C" void __f_matmul_a12_##a##b(word_t*, const word_t*, const word_t*);
YLA_PAIRS_SAME_KIND(MATMUL_A12_DECL)

// Any DOT_PRODUCT member, its result's bytes stored at out.
using dot_fn = void (*)(void* out, const word_t*, const word_t*);

using oracle_fn = void (*)(std::int32_t, std::int32_t, std::int32_t, std::int32_t, const void*,
                           const void*, void*);

struct pair {
  std::string a, b;  // kind codes
  dot_fn dot;        // null for the same-kind pairs
  vec_fn a12, a21;   // a21 null for the same-kind pairs
  oracle_fn oracle;
};

inline const std::vector<pair>& all_pairs() {
#define PAIR_ROW(a, b)                       \
  {#a,                                       \
   #b,                                       \
   dot_bytes<__f_dotprod_s1_##a##b, word_t>, \
   __f_matmul_a12_##a##b,                    \
   __f_matmul_a21_##a##b,                    \
   oracle_products_##a##b},
#define SAME_KIND_ROW(a, b) \
  {#a, #b, nullptr, __f_matmul_a12_##a##b, nullptr, oracle_products_##a##b},
  static const std::vector<pair> rows = {YLA_PAIRS_GENERIC(PAIR_ROW)
                                             YLA_PAIRS_SAME_KIND(SAME_KIND_ROW)};
  return rows;
}

// ---- Kinds ------------------------------------------------------------------------------------

// 'i' integer, 'r' real, 'c' complex, 'l' logical; size in bytes.
struct kind {
  char cls;
  std::size_t size;
};
inline kind kind_of(const std::string& code) {
  return {code[0], static_cast<std::size_t>(std::stoi(code.substr(1)))};
}
inline std::size_t precision_of(const kind& k) {
  return k.cls == 'c' ? k.size / 2 : k.cls == 'r' ? k.size : 0;
}

// The result kind of MATMUL: the wider integer or logical; with an integer, the other kind;
// else the greater precision, complex when either operand is.
inline std::string matmul_code(const std::string& a, const std::string& b) {
  const kind ka = kind_of(a), kb = kind_of(b);
  if (ka.cls == 'i' && kb.cls == 'i') return "i" + std::to_string(std::max(ka.size, kb.size));
  if (ka.cls == 'l') return "l" + std::to_string(std::max(ka.size, kb.size));
  const std::size_t p = std::max(precision_of(ka), precision_of(kb));
  if (ka.cls == 'c' || kb.cls == 'c') return "c" + std::to_string(2 * p);
  return "r" + std::to_string(p);
}
// DOT_PRODUCT's: a complex with a real keeps the complex operand's kind.
inline std::string dot_code(const std::string& a, const std::string& b) {
  if (a[0] == 'c' && b[0] == 'r') return a;
  if (a[0] == 'r' && b[0] == 'c') return b;
  return matmul_code(a, b);
}

// Writes the value re + i*im (re alone for integer and real kinds, re != 0 for logicals).
inline void put(const kind& k, char* p, int re, int im = 0) {
  auto real = [&](char* q, std::size_t size, int v) {
    if (size == 4) yla::store<float>(q, static_cast<float>(v));
    if (size == 8) yla::store<double>(q, v);
    if (size == 16) yla::store<r16>(q, v);
  };
  if (k.cls == 'c') {
    real(p, k.size / 2, re);
    real(p + k.size / 2, k.size / 2, im);
  } else if (k.cls == 'r') {
    real(p, k.size, re);
  } else {
    const std::int64_t v = k.cls == 'l' ? re != 0 : re;
    std::memcpy(p, &v, k.size);  // little-endian: the low-order bytes
  }
}

// Part `part` (0 real, 1 imaginary) of the value at p; integers and logicals are read signed.
inline double get(const kind& k, const char* p, int part = 0) {
  auto real = [](const char* q, std::size_t size) -> double {
    if (size == 4) return yla::load<float>(q);
    if (size == 8) return yla::load<double>(q);
    return static_cast<double>(yla::load<r16>(q));
  };
  if (k.cls == 'c') return real(p + part * (k.size / 2), k.size / 2);
  if (part != 0) return 0;
  if (k.cls == 'r') return real(p, k.size);
  std::int64_t v = 0;
  std::memcpy(&v, p, k.size);
  const int shift = 64 - 8 * static_cast<int>(k.size);
  return static_cast<double>(static_cast<std::int64_t>(static_cast<std::uint64_t>(v) << shift) >>
                             shift);
}

// ---- Operands ---------------------------------------------------------------------------------

// A rank-1 array of T holding v, `step` elements apart (negative: walking down from the base).
template <class T>
fixture::darray vec(const std::vector<T>& v, sword_t step = 1) {
  fixture::darray a(sizeof(T), {{v.size()}, {}, {step * static_cast<sword_t>(sizeof(T))}});
  for (std::size_t k = 0; k < v.size(); ++k) a.set<T>(k, v[k]);
  return a;
}

// A rank-2 array of T with extents r by c holding v in array element order, its elements
// `step` elements apart down a column and its columns `gap` elements further apart.
template <class T>
fixture::darray mat(word_t r, word_t c, const std::vector<T>& v, sword_t step = 1,
                    sword_t gap = 0) {
  const sword_t e = static_cast<sword_t>(sizeof(T));
  const sword_t s1 = step * e;
  const sword_t s2 = (static_cast<sword_t>(r) * (step < 0 ? -step : step) + gap) * e;
  fixture::darray a(sizeof(T), {{r, c}, {}, {s1, step < 0 ? -s2 : s2}});
  for (std::size_t k = 0; k < v.size(); ++k) a.set<T>(k, v[k]);
  return a;
}

}  // namespace products_test
