// The libraries' own block copy. They link without the C library and so bind its oldest `memcpy`
// version, which copies runs of a few hundred bytes to a few hundred kilobytes at about half the
// speed of the current one. Long runs go through the processor's string move (`rep movsb`,
// which the processors of the last decade run at full cache and memory bandwidth, streaming
// large runs past the caches by themselves), short ones through 16-byte moves inlined at the
// call. Exactly the n bytes at src are read and the n bytes at dst written (the last 16-byte
// move may write some of them twice, with the same values); the two blocks must not overlap.
#pragma once

#include <cstring>

#include "common/yla.hpp"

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

}  // namespace yla
