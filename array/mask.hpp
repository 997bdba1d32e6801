// What the masked families (MERGE, PACK, UNPACK) share: the test of a LOGICAL MASK element, the
// walk over the lines along dimension 1 of arrays visited in lockstep, and the extent checks
// that keep every walk inside the arrays it reads.
#pragma once

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "common/gather.hpp"
#include "common/copy.hpp"
#include "common/kinds.hpp"
#include "common/result.hpp"

namespace yla {

// A MASK element of kind L (l1, l2, l4 or l8) is true when the whole element is nonzero.
template <class L>
inline bool mask_true(const char* p) {
  return load<L>(p) != 0;
}

// Long lines are taken in groups of MASK elements: a group that is all true or all false moves
// its elements as one run where the operands lie densely along the line.
constexpr word_t kGroup = 16;
constexpr unsigned kGroupAllTrue = (1u << kGroup) - 1;

// The truth of the kGroup MASK elements from p on, element j in bit j.
template <class L>
inline unsigned group_bits(const char* p, sword_t stride) {
#ifdef __SSE2__
  // A dense group: compare whole vectors with zero and narrow the lanes to one byte each.
  if (stride == static_cast<sword_t>(sizeof(L))) {
    const __m128i zero = _mm_setzero_si128();
    auto at = [p](int k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p) + k); };
    __m128i bytes;  // 0xff in byte j where element j is zero
    if constexpr (sizeof(L) == 1) {
      bytes = _mm_cmpeq_epi8(at(0), zero);
    } else if constexpr (sizeof(L) == 2) {
      bytes = _mm_packs_epi16(_mm_cmpeq_epi16(at(0), zero), _mm_cmpeq_epi16(at(1), zero));
    } else {
      // Four 32-bit lanes, one per element, all ones where the element is zero.
      auto quad = [&](int k) {
        if constexpr (sizeof(L) == 4) {
          return _mm_cmpeq_epi32(at(k), zero);
        } else {  // both halves of an 8-byte element must be zero
          __m128i a = _mm_cmpeq_epi32(at(2 * k), zero), b = _mm_cmpeq_epi32(at(2 * k + 1), zero);
          a = _mm_and_si128(a, _mm_shuffle_epi32(a, 0xB1));
          b = _mm_and_si128(b, _mm_shuffle_epi32(b, 0xB1));
          return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), 0x88));
        }
      };
      bytes = _mm_packs_epi16(_mm_packs_epi32(quad(0), quad(1)), _mm_packs_epi32(quad(2), quad(3)));
    }
    return ~static_cast<unsigned>(_mm_movemask_epi8(bytes)) & kGroupAllTrue;
  }
#endif
  unsigned bits = 0;
#pragma GCC unroll 16
  for (word_t j = 0; j < kGroup; ++j)
    bits |= static_cast<unsigned>(mask_true<L>(p + static_cast<sword_t>(j) * stride)) << j;
  return bits;
}

// Calls group(bits) for each of the n / kGroup full groups of a line's MASK, in order, and
// returns how many positions they cover. A mixed group reads its operands here and there, so
// the hardware does not fetch them ahead: the truth is read a few groups ahead, and for each
// mixed group ahead(g) is called with its index g in time for a prefetch.
template <class L, class Group, class Ahead>
inline word_t for_each_group(const char* mp, sword_t ms, word_t n, Group&& group, Ahead&& ahead) {
  constexpr word_t kAhead = 4;
  const word_t groups = n / kGroup;
  const sword_t gs = static_cast<sword_t>(kGroup) * ms;
  unsigned ring[kAhead] = {};
  for (word_t g = 0; g < groups && g < kAhead; ++g)
    ring[g] = group_bits<L>(mp + static_cast<sword_t>(g) * gs, ms);
  for (word_t g = 0; g < groups; ++g) {
    const unsigned bits = ring[g % kAhead];
    if (g + kAhead < groups) {
      const unsigned next = group_bits<L>(mp + static_cast<sword_t>(g + kAhead) * gs, ms);
      ring[g % kAhead] = next;
      if (next != 0 && next != kGroupAllTrue) ahead(g + kAhead);
    }
    group(bits);
  }
  return groups * kGroup;
}

// Prefetch for reading the bytes [p, p + bytes).
inline void prefetch_span(const char* p, word_t bytes) {
  if (bytes == 0) return;
  for (word_t b = 0; b < bytes; b += 64) __builtin_prefetch(p + b);
  __builtin_prefetch(p + bytes - 1);
}

// The unsigned integer of B bytes (1, 2, 4 or 8).
template <word_t B>
using unsigned_of_t = std::conditional_t<
    B == 1, std::uint8_t,
    std::conditional_t<B == 2, std::uint16_t,
                       std::conditional_t<B == 4, std::uint32_t, std::uint64_t>>>;

// One element of len bytes to out: the one at a when take_a, else the one at b. A length fixed
// at compile time reads both and keeps one by a mask, so that neither load waits for the truth
// of its position (a load whose address is chosen by it cannot start before the truth is
// known, which in a group of mixed truths stalls on every element that misses the cache); both
// addresses must then be readable. Other lengths read only the element taken.
template <class Len>
inline void pick_element(char* out, const char* a, const char* b, bool take_a, Len len) {
  if constexpr (std::is_same_v<Len, word_t>) {
    copy_bytes(out, take_a ? a : b, len);
  } else {
    constexpr word_t piece = len < 8 ? len : 8;
    using U = unsigned_of_t<piece>;
    const U keep = static_cast<U>(U{0} - static_cast<U>(take_a));
    for (word_t w = 0; w < len; w += piece) {
      U x, y;
      std::memcpy(&x, a + w, piece);
      std::memcpy(&y, b + w, piece);
      x = static_cast<U>((x & keep) | (y & static_cast<U>(~keep)));
      std::memcpy(out + w, &x, piece);
    }
  }
}

// Byte strides of a scalar stood in for an array: every position reads the same element.
inline constexpr sword_t kScalarStrides[kMaxRank] = {};

// Calls line(p0, ..., pK-1) once per line along dimension 1, with each array's address of the
// line's first element, the lines taken in array element order of dimensions 2..rank. Each
// line has extent[0] elements and runs along stride[k][0]. The caller has tested for emptiness.
//
//   DO j(rank) ... DO j(2)
//     line(p0 + j2*s0(2) + ..., ..., pK-1 + j2*sK-1(2) + ...)
template <int K, class F>
inline void walk_lines(int rank, const word_t* extent, const strided_set<K>& set, F&& line) {
  strided_set<K> outer;
  for (int k = 0; k < K; ++k) {
    outer.base[k] = set.base[k];
    outer.stride[k] = set.stride[k] + 1;
  }
  walk(rank - 1, extent + 1, outer, std::forward<F>(line));
}

// True when some extent of `have` is below the matching extent of `need`: walking the positions
// of `need` over that array would read beyond it.
inline bool shorter(const word_t* have, const word_t* need, int rank) {
  for (int d = 0; d < rank; ++d)
    if (have[d] < need[d]) return true;
  return false;
}

// count copies of the element at src, densely from out (count > 0).
inline void fill_repeated(char* out, const char* src, word_t elem_len, word_t count) {
  copy_bytes(out, src, elem_len);
  replicate(out, elem_len, count);
}

// Allocates the dense result with these extents (one element's room when empty), has
// fill(block) write its elements unless it has none, and only then writes the result
// descriptor, so that a result descriptor that is also an argument's is read intact.
template <int N, class Fill>
void deliver(dope_vector<N>* result, const word_t* shape, word_t elem_len, Fill&& fill) {
  word_t extent[N];
  for (int d = 0; d < N; ++d) extent[d] = shape[d];
  char* block = static_cast<char*>(result_block(extent, N, elem_len));
  if (!any_empty(extent, N)) fill(block);
  result_publish(reinterpret_cast<word_t*>(result), N, block, extent, elem_len);
}

}  // namespace yla
