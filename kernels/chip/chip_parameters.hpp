// The chip parameters: three process-wide integers with built-in values, chip mode (1, 2 or 3),
// external-cache size in bytes and clock frequency in Hz. Only the probe writes them.
#pragma once

#include <cstdint>

#include "common/yla.hpp"

YLA_INTERNAL std::int32_t __f___qv_zhr_chip_mode;
YLA_INTERNAL std::int32_t __f___qv_zhr_chip_cache;
YLA_INTERNAL std::int32_t __f___qv_zhr_chip_speed;

// The current chip mode; the level-2 kernels read it once on entry and take their prefetching
// copy of the loops when it is above 1.
YLA_INTERNAL std::int32_t __f___qv_zhr_get_chip_(void);
// The current external-cache size in bytes: the blocked GEMM drivers' block sizes
// (blocked/block_sizes.hpp) depend on it.
YLA_INTERNAL std::int32_t __f___qv_zhr_get_chip_cache_(void);
// The probe: sets the three parameters from the processor node of the device listing.
YLA_INTERNAL void __f___qv_zhr_init_chip_mode(void);
