// The rank-1 ALL, ANY and COUNT kernels. Each takes the address of a rank-1 descriptor and reads
// only its first three words (base, extent, stride), so the members of higher rank hand them one
// line at a time as a three-word record. The extent is a signed word: zero or below is an empty
// line, whose base is never looked at.
//
// Two paths per kernel:
//   - contiguous (LOGICAL(1), (2) and (4) with stride equal to the element length): single
//     elements up to an 8-byte boundary, then aligned 64-bit words that each hold 8/E elements,
//     then single elements again;
//   - strided (every other stride, and LOGICAL(8) always): one byte per element, the element's
//     least significant byte, in fixed groups.
// No path reads a byte outside the elements of the line (the strided COUNT hints at the cache
// lines ahead, which reads nothing). ALL and ANY stop at the first group (or single element)
// that decides the answer; COUNT reads every element.
//
// Truth of an element: bit 0 for ALL and COUNT on every path. ANY tests the whole element on
// the contiguous path and its least significant byte on the strided path, so the two paths
// agree on 0 and 1 and may differ on other bit patterns.
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "array2/reductions_members.hpp"
#include "common/dope.hpp"
#include "common/fatal.hpp"
#include "common/kinds.hpp"

namespace {

using namespace yla;

// Offset of an element's least significant byte, the one whose bit 0 is the element's truth.
template <class L>
constexpr sword_t kLowByte = std::endian::native == std::endian::little ? 0 : sizeof(L) - 1;

// Bit 0 of every element of a 64-bit word read as 8/E consecutive elements.
template <class L>
constexpr std::uint64_t kLaneMask = sizeof(L) == 1   ? 0x0101010101010101ULL
                                    : sizeof(L) == 2 ? 0x0001000100010001ULL
                                                     : 0x0000000100000001ULL;

// Contiguous ALL and ANY read nine words (72 bytes) per group.
constexpr word_t kGroupBytes = 72;
// The strided ALL and ANY take nine elements per group, the strided COUNT eight.
constexpr word_t kStridedGroup = 9;
constexpr word_t kStridedCountGroup = 8;
// COUNT folds its lane counters after at most 112 words: no 8-bit lane can reach 256.
constexpr word_t kBlockBytes = 896;

struct line {
  const char* base;
  sword_t extent;
  sword_t stride;
};

// The three words of the argument, read as words (the caller may pass just those three).
inline line read_line(const dope_vector<1>* d) {
  if (d != nullptr) {
    const char* w = reinterpret_cast<const char*>(d);
    return {reinterpret_cast<const char*>(load<word_t>(w)),
            static_cast<sword_t>(load<word_t>(w + sizeof(word_t))),
            static_cast<sword_t>(load<word_t>(w + 2 * sizeof(word_t)))};
  }
  __f_unassociated_array();
}

inline std::uint64_t word_at(const char* p, word_t i) {
  return load<std::uint64_t>(p + 8 * i);
}

// k times the stride, wrapping in the word width as address arithmetic does.
inline sword_t times(word_t k, sword_t s) {
  return static_cast<sword_t>(k * static_cast<word_t>(s));
}

// An element read alone decides ALL when bit 0 is clear and ANY when it is nonzero.
template <bool Any, class L>
inline bool decides(L v) {
  return Any ? v != 0 : (v & 1) == 0;
}

// ALL (Any false) or ANY (Any true) of n > 0 contiguous elements of 1, 2 or 4 bytes.
template <bool Any, class L>
bool all_any_contiguous(const char* p, word_t n) {
  constexpr word_t kGroup = kGroupBytes / sizeof(L);
  constexpr std::uint64_t kMask = kLaneMask<L>;
  for (; n > 0 && !aligned(p, 8); --n, p += sizeof(L))
    if (decides<Any>(load<L>(p))) return Any;
  // ALL keeps the AND of every word read so far, which equals the lane mask as long as every
  // element had bit 0 set; ANY keeps the OR, which stays 0 as long as every element was 0.
  // The nine loads are independent; the test comes once per group.
  std::uint64_t r = Any ? 0 : kMask;
  for (; n >= kGroup; n -= kGroup, p += kGroupBytes) {
    const std::uint64_t w0 = word_at(p, 0), w1 = word_at(p, 1), w2 = word_at(p, 2);
    const std::uint64_t w3 = word_at(p, 3), w4 = word_at(p, 4), w5 = word_at(p, 5);
    const std::uint64_t w6 = word_at(p, 6), w7 = word_at(p, 7), w8 = word_at(p, 8);
    if constexpr (Any) {
      r |= ((w0 | w1) | (w2 | w3)) | ((w4 | w5) | (w6 | w7)) | w8;
      if (r != 0) return true;
    } else {
      r &= ((w0 & w1) & (w2 & w3)) & ((w4 & w5) & (w6 & w7)) & w8;
      if (r != kMask) return false;
    }
  }
  for (; n > 0; --n, p += sizeof(L))
    if (decides<Any>(load<L>(p))) return Any;
  return !Any;
}

// ALL or ANY of n > 0 elements at stride s, one byte per element.
template <bool Any, class L>
bool all_any_strided(const char* p, word_t n, sword_t s) {
  p += kLowByte<L>;
  const sword_t s2 = times(2, s), s3 = times(3, s), s4 = times(4, s), s5 = times(5, s);
  const sword_t s6 = times(6, s), s7 = times(7, s), s8 = times(8, s), s9 = times(9, s);
  for (; n >= kStridedGroup; n -= kStridedGroup, p += s9) {
    const unsigned b0 = l1(p[0]), b1 = l1(p[s]), b2 = l1(p[s2]), b3 = l1(p[s3]), b4 = l1(p[s4]);
    const unsigned b5 = l1(p[s5]), b6 = l1(p[s6]), b7 = l1(p[s7]), b8 = l1(p[s8]);
    if constexpr (Any) {
      if ((((b0 | b1) | (b2 | b3)) | ((b4 | b5) | (b6 | b7)) | b8) != 0) return true;
    } else {
      if (((((b0 & b1) & (b2 & b3)) & ((b4 & b5) & (b6 & b7)) & b8) & 1) == 0) return false;
    }
  }
  for (; n > 0; --n, p += s)
    if (decides<Any>(l1(*p))) return Any;
  return !Any;
}

template <bool Any, class L>
logical_result<L> all_any(const dope_vector<1>* mask) {
  const line a = read_line(mask);
  if (a.extent <= 0) return Any ? 0 : 1;
  if (a.base == nullptr) __f_unassociated_array();
  const word_t n = static_cast<word_t>(a.extent);
  if constexpr (sizeof(L) < 8)
    if (a.stride == static_cast<sword_t>(sizeof(L))) return all_any_contiguous<Any, L>(a.base, n);
  return all_any_strided<Any, L>(a.base, n, a.stride);
}

// COUNT of n > 0 contiguous elements of 1, 2 or 4 bytes. Each masked word adds 0 or 1 to each of
// its 8/E lanes in one 64-bit accumulator; the lanes are folded into the count after every block.
template <class L>
word_t count_contiguous(const char* p, word_t n) {
  constexpr word_t kBlock = kBlockBytes / sizeof(L);
  constexpr std::uint64_t kMask = kLaneMask<L>;
  constexpr unsigned kLanes = 8 / sizeof(L), kLaneBits = 8 * sizeof(L);
  word_t c = 0;
  while (n > 0) {
    // Only the first block starts off an 8-byte boundary: a full block is 896 bytes.
    for (; n > 0 && !aligned(p, 8); --n, p += sizeof(L)) c += load<L>(p) & 1;
    if (n == 0) break;
    const word_t b = n < kBlock ? n : kBlock;
    n -= b;
    word_t bytes = b * sizeof(L);
#if defined(__SSE2__)
    // The same 64-byte groups, read as four 16-byte vectors whose byte lanes count like the
    // word lanes (at most 56 per block), and folded with one sum of absolute differences.
    if (bytes >= 64) {
      const __m128i mask = _mm_set1_epi64x(static_cast<long long>(kMask));
      __m128i v = _mm_setzero_si128();
      for (; bytes >= 64; bytes -= 64, p += 64) {
        const __m128i* q = reinterpret_cast<const __m128i*>(p);
        const __m128i v0 = _mm_and_si128(_mm_loadu_si128(q), mask);
        const __m128i v1 = _mm_and_si128(_mm_loadu_si128(q + 1), mask);
        const __m128i v2 = _mm_and_si128(_mm_loadu_si128(q + 2), mask);
        const __m128i v3 = _mm_and_si128(_mm_loadu_si128(q + 3), mask);
        v = _mm_add_epi8(v, _mm_add_epi8(_mm_add_epi8(v0, v1), _mm_add_epi8(v2, v3)));
      }
      const __m128i sums = _mm_sad_epu8(v, _mm_setzero_si128());
      c += static_cast<word_t>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
    }
#endif
    std::uint64_t lanes = 0;
    for (; bytes >= 64; bytes -= 64, p += 64) {
      const std::uint64_t w0 = word_at(p, 0) & kMask, w1 = word_at(p, 1) & kMask;
      const std::uint64_t w2 = word_at(p, 2) & kMask, w3 = word_at(p, 3) & kMask;
      const std::uint64_t w4 = word_at(p, 4) & kMask, w5 = word_at(p, 5) & kMask;
      const std::uint64_t w6 = word_at(p, 6) & kMask, w7 = word_at(p, 7) & kMask;
      lanes += ((w0 + w1) + (w2 + w3)) + ((w4 + w5) + (w6 + w7));
    }
    for (; bytes >= 8; bytes -= 8, p += 8) lanes += word_at(p, 0) & kMask;
    for (; bytes > 0; bytes -= sizeof(L), p += sizeof(L)) c += load<L>(p) & 1;
    // Fold from the least significant lane upwards; each lane's counter is its low byte.
    for (unsigned i = 1; i < kLanes; ++i, lanes >>= kLaneBits) c += lanes & 0xff;
    c += static_cast<word_t>(lanes);
  }
  return c;
}

template <class L>
word_t count_strided(const char* p, word_t n, sword_t s) {
  p += kLowByte<L>;
  const sword_t s2 = times(2, s), s3 = times(3, s), s4 = times(4, s), s5 = times(5, s);
  const sword_t s6 = times(6, s), s7 = times(7, s), s8 = times(8, s);
  // When the elements lie a cache line or more apart (a line along a higher dimension), a load
  // that misses holds up the loads behind it; hinting the group two ahead keeps more misses in
  // flight. A hint reads nothing and cannot fault, so it may run past the line.
  const sword_t ahead = times(2 * kStridedCountGroup, s);
  const bool hint = s >= 64 || s <= -64;
  word_t c = 0;
  for (; n >= kStridedCountGroup; n -= kStridedCountGroup, p += s8) {
    if (hint) {
      const char* q = p + ahead;
      __builtin_prefetch(q);
      __builtin_prefetch(q + s);
      __builtin_prefetch(q + s2);
      __builtin_prefetch(q + s3);
      __builtin_prefetch(q + s4);
      __builtin_prefetch(q + s5);
      __builtin_prefetch(q + s6);
      __builtin_prefetch(q + s7);
    }
    const unsigned b0 = l1(p[0]) & 1, b1 = l1(p[s]) & 1, b2 = l1(p[s2]) & 1, b3 = l1(p[s3]) & 1;
    const unsigned b4 = l1(p[s4]) & 1, b5 = l1(p[s5]) & 1, b6 = l1(p[s6]) & 1, b7 = l1(p[s7]) & 1;
    c += ((b0 + b1) + (b2 + b3)) + ((b4 + b5) + (b6 + b7));
  }
  for (; n > 0; --n, p += s) c += l1(*p) & 1;
  return c;
}

// The count of a line longer than 2^32 - 1 elements comes back modulo 2^32.
template <class L>
std::int32_t count(const dope_vector<1>* mask) {
  const line a = read_line(mask);
  if (a.extent <= 0) return 0;
  if (a.base == nullptr) __f_unassociated_array();
  const word_t n = static_cast<word_t>(a.extent);
  if constexpr (sizeof(L) < 8)
    if (a.stride == static_cast<sword_t>(sizeof(L)))
      return static_cast<std::int32_t>(count_contiguous<L>(a.base, n));
  return static_cast<std::int32_t>(count_strided<L>(a.base, n, a.stride));
}

}  // namespace

#define YLA_REDUCTION_KERNELS(N, k)                                          \
  YLA_EXPORT logical_result<k> YLA_ALL_S(N, k)(const dope_vector<1>* mask) { \
    return all_any<false, k>(mask);                                          \
  }                                                                          \
  YLA_EXPORT logical_result<k> YLA_ANY_S(N, k)(const dope_vector<1>* mask) { \
    return all_any<true, k>(mask);                                           \
  }                                                                          \
  YLA_EXPORT int32_result YLA_COUNT_S(N, k)(const dope_vector<1>* mask) {    \
    return count<k>(mask);                                                   \
  }

YLA_LOGICAL_KINDS(YLA_REDUCTION_KERNELS, 1)
