// Instruction-set levels for the product loops. The loops are written once, portably; each level
// compiles the same code for wider vector registers (the operations and their order stay those
// of the source, and no level fuses a multiply with an add). The level is chosen on first use by
// asking the processor (cpuid, and xgetbv for the operating system's register support) and kept
// in a relaxed atomic, so that nothing runs at load and concurrent first calls agree.
#pragma once

#include <type_traits>

#include "common/isa.hpp"
#include "common/yla.hpp"

namespace yla::products {

enum isa_level : int { isa_unknown = -1, isa_base = 0, isa_avx2 = 1, isa_avx512 = 2 };

// The level in use: the library dispatcher's (common/isa.hpp), which a test may cap.
isa_level product_isa();

template <class F>
__attribute__((target("avx2"))) void run_avx2(const F& f) {
  f();
}
template <class F>
__attribute__((target("avx2,avx512f,avx512dq,avx512bw,avx512vl,prefer-vector-width=512"))) void
run_avx512(const F& f) {
  f();
}

// Runs f(std::integral_constant<int, VB>{}) compiled for the level in use, at most Max, VB being
// the width of that level's vector registers in bytes (16, 32 or 64): f and everything it calls
// must be inlined into it. Scalar loops whose terms subtract or add two products cap the level at
// AVX2: with AVX-512, GCC 12 vectorises such a pair into a fused multiply-add-subtract even with
// fused operations switched off, which would round the products once less (the split vector
// tiles of array2/lanes.hpp serve those terms at every level).
template <isa_level Max = isa_avx512, class F>
inline void with_vectors(const F& f) {
  const isa_level level = product_isa();
  switch (level < Max ? level : Max) {
    case isa_avx512:
      run_avx512([&] __attribute__((always_inline)) { f(std::integral_constant<int, 64>{}); });
      break;
    case isa_avx2:
      run_avx2([&] __attribute__((always_inline)) { f(std::integral_constant<int, 32>{}); });
      break;
    default:
      f(std::integral_constant<int, 16>{});
  }
}

// Runs f() as with_vectors runs its function, for loops that do not need the width.
template <isa_level Max = isa_avx512, class F>
inline void with_isa(const F& f) {
  with_vectors<Max>([&](auto) __attribute__((always_inline)) { f(); });
}

}  // namespace yla::products
