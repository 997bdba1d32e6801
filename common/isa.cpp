// The instruction-set dispatcher: the probe, the level in force and the test cap.
#include "common/isa.hpp"

#include "common/test_entries.hpp"

#include <cpuid.h>

namespace {

using namespace yla::isa;

level probe() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return sse2;
  if (!(c & bit_OSXSAVE) || !(c & bit_AVX) || !(c & bit_FMA)) return sse2;
  unsigned lo, hi;
  __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  if ((lo & 0x6) != 0x6) return sse2;  // XMM and YMM state
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return sse2;
  if (!(b & bit_AVX2)) return sse2;
  const unsigned avx512 = bit_AVX512F | bit_AVX512DQ | bit_AVX512BW | bit_AVX512VL;
  if ((b & avx512) == avx512 && (lo & 0xe6) == 0xe6) return yla::isa::avx512;  // opmask, ZMM
  return yla::isa::avx2;
}

int cap = -1;  // -1: no cap

// The processor's level, probed once: cpuid traps to the hypervisor in a virtual machine, and a
// test that caps the level around every call would otherwise pay that each time.
int probed = -1;

int processor_level() {
  int l = __atomic_load_n(&probed, __ATOMIC_RELAXED);
  if (l < 0) {
    l = probe();
    __atomic_store_n(&probed, l, __ATOMIC_RELAXED);
  }
  return l;
}

}  // namespace

int yla_isa_in_force = -1;  // declared internal in common/isa.hpp

YLA_INTERNAL int yla_isa_decide(void) {
  int l = processor_level();
  const int c = __atomic_load_n(&cap, __ATOMIC_RELAXED);
  if (c >= 0 && c < l) l = c;
  __atomic_store_n(&yla_isa_in_force, l, __ATOMIC_RELAXED);
  return l;
}

// ---- Test-only entries (listed in common/test_entries.hpp) -----------------------------------

int yla_isa_cap(int level) {
  const int before = __atomic_exchange_n(&cap, level < 0 ? -1 : level, __ATOMIC_RELAXED);
  yla_isa_decide();
  return before;
}

int yla_isa_level(void) {
  return current();
}
