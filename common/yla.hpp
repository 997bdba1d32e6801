// Basic types and linkage macros shared by every library of the run-time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace yla {

// Descriptor words are pointer-wide: 8 bytes in the 64-bit builds, 4 in the 32-bit ones.
using word_t = std::uintptr_t;
using sword_t = std::intptr_t;

constexpr int kMaxRank = 7;

// INTEGER and LOGICAL function results of 1, 2 or 4 bytes: a 32-bit value whose low-order bytes
// are the result, returned sign-extended to the full register in the 64-bit builds.
using int32_result = sword_t;

// Element access that is correct on any byte boundary (compiles to plain moves on x86).
template <class T>
inline T load(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}
template <class T>
inline void store(void* p, T v) {
  std::memcpy(p, &v, sizeof(T));
}

// True when p lies on a multiple of `to` bytes (a power of two).
inline bool aligned(const void* p, word_t to) {
  return (reinterpret_cast<word_t>(p) & (to - 1)) == 0;
}

// Position (in elements, from 0) of element 1 of a walk of n elements with increment inc, by
// the BLAS rule: a negative increment starts the walk at the far end, a zero one stays on the
// first element.
inline std::int64_t walk_origin(std::int64_t n, std::int64_t inc) {
  return inc < 0 ? (1 - n) * inc : 0;
}

}  // namespace yla

// An exported entry point: unmangled, default visibility. The version script decides its version.
#define YLA_EXPORT extern "C" __attribute__((visibility("default")))
// An unmangled routine internal to its library.
#define YLA_INTERNAL extern "C" __attribute__((visibility("hidden")))
