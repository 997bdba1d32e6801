// The frames of the generic MATMUL members (array2/matmul*.cpp). Each result element is one
// element sum of array2/elements.hpp over the k terms of a row of MATRIX_A (or the vector) and
// a column of MATRIX_B (or the vector), so the forms agree bit for bit on the same data.
#pragma once

#include <cstring>

#include "array2/elements.hpp"
#include "array2/matmul_members.hpp"
#include "common/fatal.hpp"
#include "common/result.hpp"

namespace yla::products {

template <class A, class B>
using matmul_kind_t = typename matmul_kind<A, B>::type;

// A result of `count` elements of es bytes, all zero bytes (integer 0, +0, false), in a block of
// `empty_bytes` when count is 0.
inline char* zero_block(word_t count, word_t es, word_t empty_bytes) {
  const word_t bytes = count == 0 ? empty_bytes : mul_size(count, es);
  char* out = static_cast<char*>(allocate(bytes));
  // Hide the block's origin, so that the compiler does not fold malloc and memset into calloc.
  asm("" : "+r"(out));
  if (count != 0) std::memset(out, 0, bytes);
  return out;
}

// `count` result elements of kind R, written in order at out: element e is the element sum of
// the k terms that start at a + e*a_next (stepping by a_step) and at b + e*b_next (stepping by
// b_step). Every MATMUL form fills its result through this loop.
//
//   DO e = 0, count-1
//     out(e) = sum over p of term(a + e*a_next + p*a_step, b + e*b_next + p*b_step)
template <class Ar, class R>
void fill_sums(char* out, word_t count, word_t k, const char* a, sword_t a_next, sword_t a_step,
               const char* b, sword_t b_next, sword_t b_step) {
  for (word_t e = 0; e < count; ++e, a += a_next, b += b_next, out += sizeof(R))
    put_element<R>(out, element_sum<Ar>(k, a, a_step, b, b_step));
}

// MATMUL(MATRIX_A, MATRIX_B) of a vector a (k elements) and a k by n matrix b.
//
//   either base null  ->  1191
//   extent of a, k or n zero  ->  n zero elements (a one-element block when n is 0)
//   extent of a below k  ->  1197 (a would be read beyond its end)
//   DO j = 1, n
//     r(j) = sum(a(1:k) * b(1:k, j))          (element sum, p increasing)
template <class A, class B>
void matmul_a12(dope_vector<1>* result, const dope_vector<1>* a, const dope_vector<2>* b) {
  using R = matmul_kind_t<A, B>;
  if (a->base == nullptr || b->base == nullptr) __f_unassociated_array();
  const word_t k = b->extent[0], n = b->extent[1];
  char* out;
  if (a->extent[0] == 0 || k == 0 || n == 0) {
    out = zero_block(n, sizeof(R), sizeof(R));
  } else {
    if (a->extent[0] < k) __f_nonconformable_array();
    out = static_cast<char*>(allocate(mul_size(n, sizeof(R))));
    fill_sums<arith_t<A, B, false>, R>(out, n, k, static_cast<const char*>(a->base), 0,
                                       a->stride[0], static_cast<const char*>(b->base),
                                       b->stride[1], b->stride[0]);
  }
  const word_t extent[1] = {n};
  result_publish(reinterpret_cast<word_t*>(result), 1, out, extent, sizeof(R));
}

// MATMUL(MATRIX_A, MATRIX_B) of an m by k matrix a and a vector b (k elements).
//
//   either base null  ->  1191
//   m = 0  ->  a one-element block, nothing written
//   k = 0 or extent of b = 0  ->  m zero elements
//   extent of b below k  ->  1197 (b would be read beyond its end)
//   DO i = 1, m
//     r(i) = sum(a(i, 1:k) * b(1:k))          (element sum, p increasing)
template <class A, class B>
void matmul_a21(dope_vector<1>* result, const dope_vector<2>* a, const dope_vector<1>* b) {
  using R = matmul_kind_t<A, B>;
  if (a->base == nullptr || b->base == nullptr) __f_unassociated_array();
  const word_t m = a->extent[0], k = a->extent[1];
  char* out;
  if (m == 0 || k == 0 || b->extent[0] == 0) {
    out = zero_block(m, sizeof(R), sizeof(R));
  } else {
    if (b->extent[0] < k) __f_nonconformable_array();
    out = static_cast<char*>(allocate(mul_size(m, sizeof(R))));
    fill_sums<arith_t<A, B, false>, R>(out, m, k, static_cast<const char*>(a->base), a->stride[0],
                                       a->stride[1], static_cast<const char*>(b->base), 0,
                                       b->stride[0]);
  }
  const word_t extent[1] = {m};
  result_publish(reinterpret_cast<word_t*>(result), 1, out, extent, sizeof(R));
}

// MATMUL(MATRIX_A, MATRIX_B) of an m by k matrix a and a k by n matrix b.
//
//   either base null  ->  1191
//   k = 0 and extent 1 of b = 0  ->  m*n zero elements in exactly m*n elements' bytes (none when
//                                    m or n is 0)
//   m, n, k or extent 1 of b zero  ->  a one-element block, nothing written; 1197 unless m or n
//                                      is 0 (the operands do not conform, and an m by n result
//                                      would describe more than the block)
//   extent 1 of b below k  ->  1197 (b would be read beyond its end)
//   DO j = 1, n
//     DO i = 1, m
//       r(i, j) = sum(a(i, 1:k) * b(1:k, j))    (element sum, p increasing)
template <class A, class B>
void matmul_a22(dope_vector<2>* result, const dope_vector<2>* a, const dope_vector<2>* b) {
  using R = matmul_kind_t<A, B>;
  if (a->base == nullptr || b->base == nullptr) __f_unassociated_array();
  const word_t m = a->extent[0], k = a->extent[1], n = b->extent[1];
  const word_t extent[2] = {m, n};
  const word_t count = element_count(extent, 2);
  char* out;
  if (k == 0 && b->extent[0] == 0) {
    out = zero_block(count, sizeof(R), 0);
  } else if (count == 0 || k == 0 || b->extent[0] == 0) {
    if (count != 0) __f_nonconformable_array();
    out = zero_block(0, sizeof(R), sizeof(R));
  } else {
    if (b->extent[0] < k) __f_nonconformable_array();
    out = static_cast<char*>(allocate(mul_size(count, sizeof(R))));
    const char* column = static_cast<const char*>(b->base);
    for (word_t j = 0; j < n; ++j, column += b->stride[1])
      fill_sums<arith_t<A, B, false>, R>(out + j * m * sizeof(R), m, k,
                                         static_cast<const char*>(a->base), a->stride[0],
                                         a->stride[1], column, 0, b->stride[0]);
  }
  result_publish(reinterpret_cast<word_t*>(result), 2, out, extent, sizeof(R));
}

}  // namespace yla::products

#define YLA_MATMUL_A12_ENTRY(a, b)                                      \
  YLA_EXPORT void YLA_MATMUL_A12(a, b)(yla::dope_vector<1> * result,    \
                                       const yla::dope_vector<1>* ma,   \
                                       const yla::dope_vector<2>* mb) { \
    yla::products::matmul_a12<yla::a, yla::b>(result, ma, mb);          \
  }
#define YLA_MATMUL_A21_ENTRY(a, b)                                      \
  YLA_EXPORT void YLA_MATMUL_A21(a, b)(yla::dope_vector<1> * result,    \
                                       const yla::dope_vector<2>* ma,   \
                                       const yla::dope_vector<1>* mb) { \
    yla::products::matmul_a21<yla::a, yla::b>(result, ma, mb);          \
  }
#define YLA_MATMUL_A22_ENTRY(a, b)                                      \
  YLA_EXPORT void YLA_MATMUL_A22(a, b)(yla::dope_vector<2> * result,    \
                                       const yla::dope_vector<2>* ma,   \
                                       const yla::dope_vector<2>* mb) { \
    yla::products::matmul_a22<yla::a, yla::b>(result, ma, mb);          \
  }
