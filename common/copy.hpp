// The libraries' own block copy. They link without the C library and so bind its oldest `memcpy`
// version, which copies runs of a few hundred bytes to a few hundred kilobytes at about half the
// speed of the current one. Long runs go through the processor's string move (`rep movsb`,
// which the processors of the last decade run at full cache and memory bandwidth), short ones
// through 16-byte moves inlined at the call; copy_bytes_streaming (below) serves the long runs of
// results too large for the caches. Exactly the n bytes at src are read and the n bytes at dst
// written (the last 16-byte move may write some of them twice, with the same values); the two
// blocks must not overlap.
#pragma once

#include <cstring>

#include "common/yla.hpp"

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace yla {

// Runs at least this long take the string move; its start-up costs more than it saves below.
constexpr word_t kStringMoveBytes = 2048;

// Left out of the profiling hooks: where the compiler keeps it out of line, a hook on every run
// would cost more than a short run (the hook takes a locked instruction, which also waits for
// the previous run's stores to drain).
__attribute__((no_instrument_function)) inline void copy_bytes(void* dst, const void* src,
                                                               word_t n) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  std::memcpy(dst, src, n);  // instrumented: the sanitizers see every byte
#else
  char* d = static_cast<char*>(dst);
  const char* s = static_cast<const char*>(src);
  if (n >= kStringMoveBytes) {
    asm volatile("rep movsb" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
    return;
  }
  if (n >= 16) {
    // 16-byte moves, the last one ending at the last byte.
    const word_t last = n - 16;
    for (word_t i = 0; i < last; i += 16) std::memcpy(d + i, s + i, 16);
    std::memcpy(d + last, s + last, 16);
    return;
  }
  if (n >= 8) {
    std::memcpy(d, s, 8);
    std::memcpy(d + n - 8, s + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(d, s, 4);
    std::memcpy(d + n - 4, s + n - 4, 4);
  } else {
    for (word_t i = 0; i < n; ++i) d[i] = s[i];
  }
#endif
}

// Results at least this large take streaming stores for their long runs (copy_bytes_streaming).
// Such a result and its source do not fit together in the last-level cache of current
// processors, so the result is on its way to memory anyway; stores that bypass the caches save
// reading each line of the result in before writing it. The size is fixed rather than asked of
// the processor: a virtual machine's report of its caches is often far from the truth.
constexpr word_t kStreamingResultBytes = word_t{16} << 20;

// Runs at least this long stream; shorter ones go through copy_bytes.
constexpr word_t kStreamingRunBytes = 4096;

// copy_bytes with streaming stores for the whole 64-byte lines of dst, for long runs into a
// result that will not stay in the caches. The partial lines at either end go through
// copy_bytes, so that no line is written in part by streaming stores. Streaming stores are not
// ordered with other stores: a caller calls streaming_fence() once its last run is written,
// before the block is handed on (a fence after every run would wait for each run to reach
// memory).
__attribute__((no_instrument_function)) inline void copy_bytes_streaming(void* dst, const void* src,
                                                                         word_t n) {
#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  if (n < kStreamingRunBytes) {
    copy_bytes(dst, src, n);
    return;
  }
  char* d = static_cast<char*>(dst);
  const char* s = static_cast<const char*>(src);
  const word_t head = (64 - reinterpret_cast<std::uintptr_t>(d) % 64) % 64;
  copy_bytes(d, s, head);
  d += head;
  s += head;
  n -= head;
  const word_t body = n & ~word_t{63};
  for (word_t i = 0; i < body; i += 64) {
    const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 16));
    const __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 32));
    const __m128i x3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 48));
    _mm_stream_si128(reinterpret_cast<__m128i*>(d + i), x0);
    _mm_stream_si128(reinterpret_cast<__m128i*>(d + i + 16), x1);
    _mm_stream_si128(reinterpret_cast<__m128i*>(d + i + 32), x2);
    _mm_stream_si128(reinterpret_cast<__m128i*>(d + i + 48), x3);
  }
  copy_bytes(d + body, s + body, n - body);
#else
  copy_bytes(dst, src, n);
#endif
}

inline void streaming_fence() {
#if defined(__x86_64__)
  _mm_sfence();
#endif
}

}  // namespace yla
