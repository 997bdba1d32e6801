// Which form of the register-block kernels runs: scalar, AVX2 or AVX-512.
//
// Which form of the register-block kernels runs: the processor and the operating system are
// asked once (cpuid, xgetbv), on first use, and the answer is kept in a relaxed atomic; it cannot
// change while the process runs, so threads that probe at once store the same value.
#include <cpuid.h>

#include "kernels/blocked/blocked_gemm.hpp"
#include "kernels/blocked/simd_tables.hpp"

namespace {

int probe() {
#if defined(__x86_64__)
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return 0;
  if (!(c & bit_OSXSAVE) || !(c & bit_AVX) || !(c & bit_FMA)) return 0;
  unsigned lo, hi;
  __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  if ((lo & 6) != 6 || __get_cpuid_max(0, nullptr) < 7) return 0;
  __cpuid_count(7, 0, a, b, c, d);
  if (!(b & bit_AVX2)) return 0;
  // AVX-512: the instructions, and the mask and upper ZMM state saved by the system.
  if ((b & bit_AVX512F) && (lo & 0xe6) == 0xe6) return 2;
  return 1;
#else
  return 0;
#endif
}

int detected = -1;  // -1: not probed yet
int cap = 2;

}  // namespace

YLA_INTERNAL int yla_gemm_isa(void) {
  int s = __atomic_load_n(&detected, __ATOMIC_RELAXED);
  if (s < 0) {
    s = probe();
    __atomic_store_n(&detected, s, __ATOMIC_RELAXED);
  }
  const int c = __atomic_load_n(&cap, __ATOMIC_RELAXED);
  return s < c ? s : c;
}

YLA_INTERNAL int yla_gemm_set_isa(int level) {
  __atomic_store_n(&cap, level < 0 ? 2 : level, __ATOMIC_RELAXED);
  return yla_gemm_isa();
}

namespace yla::gemm {

const variant_table* current_variants() {
#if defined(__x86_64__)
  switch (yla_gemm_isa()) {
    case 2:
      return &avx512_variants;
    case 1:
      return &avx2_variants;
  }
#endif
  return nullptr;
}

}  // namespace yla::gemm
