// The instruction-set dispatcher: which SIMD level the kernels of this library run.
//
// One probe asks the processor (cpuid) and the operating system (xgetbv: which vector registers
// it saves on a switch) once, on first use. The answer is kept in a relaxed atomic: nothing runs
// at load, the answer cannot change while the process runs, and threads that probe at once store
// the same value. The levels, each including the ones below it:
//   scalar   plain C++ only (never probed: a test caps the level there)
//   sse2     128-bit vectors: every x86-64 processor; the 32-bit build assumes it too
//   avx2     256-bit vectors: AVX, AVX2 and FMA, with the YMM state saved
//   avx512   512-bit vectors: AVX-512 F, DQ, BW and VL, with the opmask and ZMM state saved
// A kernel family runs the best form it has at or below the level. Every form gives the same
// bits, so the level decides speed only. Each library compiles this dispatcher in, hidden.
#pragma once

#include "common/yla.hpp"

// The level in force, or -1 before the first use. Read through yla::isa::current().
YLA_INTERNAL int yla_isa_in_force;
// The level from scratch: the probe's answer, at most the cap a test has set. Stores it too.
YLA_INTERNAL int yla_isa_decide(void);

namespace yla::isa {

enum level : int { scalar = 0, sse2 = 1, avx2 = 2, avx512 = 3 };

inline level current() {
  int l = __atomic_load_n(&yla_isa_in_force, __ATOMIC_RELAXED);
  if (l < 0) l = yla_isa_decide();
  return static_cast<level>(l);
}

// The level in force, at most `best` (the best form a kernel family has).
inline level at_most(level best) {
  const level l = current();
  return l < best ? l : best;
}

}  // namespace yla::isa
