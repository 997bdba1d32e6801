// The test-only entries of both libraries, all in this one list.
//
// Internal (hidden) routines that no code of the library calls: they exist so that the tests can
// reach state and plans that the entry points keep to themselves. A test finds them by name in
// the library's symbol table, so the names are fixed. Each is defined in a section headed
// "Test-only entries" at the end of the file named beside it. (Tests also call internal routines
// that the library itself uses, such as the chip listing parse on a named file; those stay with
// their callers.)
#pragma once

#include <cstdint>

#include "common/yla.hpp"

// ---- Both libraries: the instruction-set dispatcher (common/isa.cpp) -------------------------

// Caps the level at `level` (a negative value removes the cap) and returns the cap that was in
// force before (-1 for none): a test runs every form the processor has on the same data.
YLA_INTERNAL int yla_isa_cap(int level);
// The level in force.
YLA_INTERNAL int yla_isa_level(void);

// ---- libyla2_isa: the thread planner (kernels/entry/thread_plan.cpp) -------------------------

// The GEMM plan for a given thread count: (m, n, k, nt) gives the kernel kind (1 blocked,
// 0 small), the piece count and four words per piece (rows, cols, row0, col0).
YLA_INTERNAL void __f___qv_gemm_plan_(const std::int32_t* m, const std::int32_t* n,
                                      const std::int32_t* k, const std::int32_t* nt,
                                      std::int32_t* blocked, std::int32_t* count,
                                      std::int32_t* pieces);
// The GEMV strips: (d, nt, last_takes_rest) gives the strip count and two words per strip
// (first, size).
YLA_INTERNAL void __f___qv_gemv_plan_(const std::int32_t* d, const std::int32_t* nt,
                                      const std::int32_t* last_takes_rest, std::int32_t* count,
                                      std::int32_t* strips);
