// Instruction-set levels for the product loops. The loops are written once, portably; each level
// compiles the same code for wider vector registers (the operations and their order stay those
// of the source, and no level fuses a multiply with an add). The level is chosen on first use by
// asking the processor (cpuid, and xgetbv for the operating system's register support) and kept
// in a relaxed atomic, so that nothing runs at load and concurrent first calls agree.
#pragma once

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

// Runs f compiled for the level in use, at most Max: f and everything it calls must be inlined
// into it. Loops whose terms subtract or add two products cap the level at AVX2: with AVX-512,
// GCC 12 turns such a pair into a fused multiply-add-subtract even with fused operations
// switched off, which would round the products once less.
template <isa_level Max = isa_avx512, class F>
inline void with_isa(const F& f) {
  const isa_level level = product_isa();
  switch (level < Max ? level : Max) {
    case isa_avx512:
      run_avx512(f);
      break;
    case isa_avx2:
      run_avx2(f);
      break;
    default:
      f();
  }
}

}  // namespace yla::products
