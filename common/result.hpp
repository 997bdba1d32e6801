// Size arithmetic and the result convention of array-valued entry points.
#pragma once

#include <sys/mman.h>

#include <cstdlib>

#include "common/dope.hpp"
#include "common/fatal.hpp"

namespace yla {

// a * b at full width; an overflow can never be allocated, so it is reported as a lack of space.
inline word_t mul_size(word_t a, word_t b) {
  word_t r;
  if (__builtin_mul_overflow(a, b, &r)) __f_out_of_space(~word_t{0});
  return r;
}

inline word_t add_size(word_t a, word_t b) {
  word_t r;
  if (__builtin_add_overflow(a, b, &r)) __f_out_of_space(~word_t{0});
  return r;
}

// Number of elements of an array with these extents; 0 when any extent is 0 (even if the
// product of the others would not fit), otherwise the overflow-checked product.
inline word_t element_count(const word_t* extent, int rank) {
  if (any_empty(extent, rank)) return 0;
  word_t n = 1;
  for (int d = 0; d < rank; ++d) n = mul_size(n, extent[d]);
  return n;
}

// Number of elements of an array with these extents where the count is only compared: 0 when
// any extent is 0, and `cap` when the product would exceed it (an overflow included).
inline word_t capped_count(const word_t* extent, int rank, word_t cap = ~word_t{0}) {
  if (any_empty(extent, rank)) return 0;
  word_t n = 1;
  for (int d = 0; d < rank; ++d)
    if (__builtin_mul_overflow(n, extent[d], &n) || n > cap) return cap;
  return n;
}

// Bytes of a dense array with these extents: the overflow-checked element count times
// elem_len (0 when the array is empty).
inline word_t dense_bytes(const word_t* extent, int rank, word_t elem_len) {
  return mul_size(element_count(extent, rank), elem_len);
}

// Blocks at least this long ask for large pages.
constexpr word_t kLargePageBlock = word_t{2} << 20;

// Asks the system to back the whole 2 MiB pages inside a fresh block with large pages. Every
// 4 KiB page of a new mapping costs a fault when first written, and on virtual machines a fault
// costs microseconds: a large result would spend most of its time in faults. Only advice: the
// bytes are untouched, and a refusal (memory the system cannot back so) changes nothing.
inline void advise_large_pages(void* p, word_t nbytes) {
  constexpr word_t kPage = word_t{2} << 20;
  const word_t lo = (reinterpret_cast<word_t>(p) + kPage - 1) & ~(kPage - 1);
  const word_t hi = (reinterpret_cast<word_t>(p) + nbytes) & ~(kPage - 1);
  if (hi > lo) madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_HUGEPAGE);
}

// malloc that never returns null: a failure is reported with the requested byte count.
inline void* allocate(word_t nbytes) {
  void* p = std::malloc(nbytes);
  if (p == nullptr) __f_out_of_space(nbytes);
  if (nbytes >= kLargePageBlock) advise_large_pages(p, nbytes);
  return p;
}

// The heap block for a dense result: all of its elements, or one element's length when it has
// none, so that a successful call always leaves a non-null base.
inline void* result_block(const word_t* extent, int rank, word_t elem_len) {
  word_t n = element_count(extent, rank);
  return allocate(n == 0 ? elem_len : mul_size(n, elem_len));
}

// Fill words 1..2M of the caller's result descriptor: the extents and dense column-major strides
// (also when empty).
inline void result_shape(word_t* rdv, int rank, const word_t* extent, word_t elem_len) {
  for (int d = 0; d < rank; ++d) rdv[1 + d] = extent[d];
  dense_strides(extent, rank, elem_len, rdv + 1 + rank);
}

// Fill words 0..2M of the caller's result descriptor: base, extents and dense column-major
// strides (also when empty). The reserved word and the lower bounds keep the caller's values.
inline void result_publish(word_t* rdv, int rank, void* block, const word_t* extent,
                           word_t elem_len) {
  rdv[0] = reinterpret_cast<word_t>(block);
  result_shape(rdv, rank, extent, elem_len);
}

// result_block followed by result_publish; call it only after every argument check passed.
template <int M>
inline char* make_result(dope_vector<M>* result, const word_t* extent, word_t elem_len) {
  void* block = result_block(extent, M, elem_len);
  result_publish(reinterpret_cast<word_t*>(result), M, block, extent, elem_len);
  return static_cast<char*>(block);
}

}  // namespace yla
