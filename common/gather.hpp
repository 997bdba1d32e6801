// Packing a strided array into its dense byte stream (its elements in array element order, one
// after another), and filling a block with repeats of its first bytes. Leading dimensions that
// already lie densely in memory are moved as whole runs; nothing outside the elements is read.
#pragma once

#include <cstring>
#include <type_traits>

#include "common/copy.hpp"
#include "common/result.hpp"
#include "common/walk.hpp"

namespace yla {

// Calls f(len) with the length as a compile-time constant for the common element lengths, so
// that the copies inside f become plain moves; other lengths go through as run-time values.
template <class F>
inline void with_length(word_t len, F&& f) {
  switch (len) {
    case 1:
      return f(std::integral_constant<word_t, 1>{});
    case 2:
      return f(std::integral_constant<word_t, 2>{});
    case 4:
      return f(std::integral_constant<word_t, 4>{});
    case 8:
      return f(std::integral_constant<word_t, 8>{});
    case 16:
      return f(std::integral_constant<word_t, 16>{});
    default:
      return f(len);
  }
}

// Moves one run of len bytes: a length fixed at compile time (with_length) as plain moves, any
// other through the library's own block copy (common/copy.hpp).
template <class Len>
inline void move_run(char* dst, const char* src, Len len) {
  if constexpr (std::is_same_v<Len, word_t>)
    copy_bytes(dst, src, len);
  else
    std::memcpy(dst, src, len);
}

// The leading dimensions of an array that lie densely in memory, folded into one run of bytes:
// `bytes` is the run's length and `dims` the number of dimensions it takes in. A run never
// reaches past the array's elements: an empty array has none (bytes 0). Dimensions of extent 1
// fold whatever their stride; the fold stops before a length that would not fit in a word.
struct dense_run {
  word_t bytes;
  int dims;
};

inline dense_run leading_run(int rank, const word_t* extent, const sword_t* stride,
                             word_t elem_len) {
  if (any_empty(extent, rank)) return {0, 0};
  word_t run = elem_len;
  int d = 0;
  for (; d < rank; ++d) {
    word_t next;
    if (extent[d] != 1 && stride[d] != static_cast<sword_t>(run)) break;
    if (__builtin_mul_overflow(run, extent[d], &next)) break;
    run = next;
  }
  return {run, d};
}

// Copies the first min(limit, L) bytes of the array's byte stream (L bytes in all) to dst and
// returns how many were copied. An element that would reach past limit is copied in part, and
// no element after it is read. Rank 0 stands for a single element at base.
inline word_t gather(char* dst, const char* base, int rank, const word_t* extent,
                     const sword_t* stride, word_t elem_len, word_t limit = ~word_t{0}) {
  if (elem_len == 0 || limit == 0 || any_empty(extent, rank)) return 0;
  const auto [run, d] = leading_run(rank, extent, stride, elem_len);
  int r = rank - d;
  const word_t* ext = extent + d;
  const sword_t* str = stride + d;
  word_t whole = limit / run;  // runs that fit entirely
  word_t part = 0;             // bytes of the run after them
  const word_t runs = capped_count(ext, r);
  if (whole >= runs)
    whole = runs;
  else
    part = limit % run;

  char* out = dst;
  char* src = const_cast<char*>(base);
  // Outermost dimension first: the complete slices in one walk, then descend into the slice
  // that is only partly taken. When the loop ends, src is the first run not yet copied.
  with_length(run, [&](auto len) {
    for (word_t k = whole; k > 0;) {
      if (r == 0) {  // a single run
        move_run(out, src, len);
        out += len;
        break;
      }
      const word_t inner = capped_count(ext, r - 1);
      const word_t slices = k / inner;
      if (slices > 0) {
        word_t e[kMaxRank];
        for (int i = 0; i < r - 1; ++i) e[i] = ext[i];
        e[r - 1] = slices;
        walk(r, e, src, str, [&](char* p) {
          move_run(out, p, len);
          out += len;
        });
        src += static_cast<sword_t>(slices) * str[r - 1];
      }
      k %= inner;
      --r;
    }
  });
  if (part != 0) {
    copy_bytes(out, src, part);
    out += part;
  }
  return static_cast<word_t>(out - dst);
}

// block holds one copy of its first `piece` bytes; repeat them until it holds `copies` copies.
// The copies are doubled while short, then moved in chunks that stay in cache.
inline void replicate(char* block, word_t piece, word_t copies) {
  constexpr word_t kChunk = 64 * 1024;
  const word_t total = piece * copies;  // the caller's block holds this many bytes
  word_t filled = piece;
  while (filled < total && filled < kChunk) {
    const word_t c = total - filled < filled ? total - filled : filled;
    copy_bytes(block + filled, block, c);
    filled += c;
  }
  const word_t chunk = filled;
  while (filled < total) {
    const word_t c = total - filled < chunk ? total - filled : chunk;
    copy_bytes(block + filled, block, c);
    filled += c;
  }
}

}  // namespace yla
