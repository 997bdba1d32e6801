// The panel copies of the blocked GEMM drivers (panel_copies.cpp), one pair per precision.
//
// Arguments by value but the scale factor (by address); leading dimensions count elements
// (complex elements for complex data). Internal to the library.
#pragma once

#include <cstdint>

#include "common/kinds.hpp"
#include "common/yla.hpp"

// ram_to_cache: dst(r, c) := factor * src(r, c) for a rows by cols block (a zero factor stores
// zeros without reading src; the complex members multiply by conj(src) when conj_flag is
// non-zero). cache_to_ram: dst(r, c) := src(r, c), bit for bit.
YLA_INTERNAL void __f___qv_dram_to_cache_(double* dst, std::int32_t lddst, const double* src,
                                          std::int32_t ldsrc, std::int32_t rows, std::int32_t cols,
                                          const double* factor);
YLA_INTERNAL void __f___qv_sram_to_cache_(float* dst, std::int32_t lddst, const float* src,
                                          std::int32_t ldsrc, std::int32_t rows, std::int32_t cols,
                                          const float* factor);
YLA_INTERNAL void __f___qv_zram_to_cache_(yla::c16* dst, std::int32_t lddst, const yla::c16* src,
                                          std::int32_t ldsrc, std::int32_t rows, std::int32_t cols,
                                          const yla::c16* factor, std::int32_t conj_flag);
YLA_INTERNAL void __f___qv_cram_to_cache_(yla::c8* dst, std::int32_t lddst, const yla::c8* src,
                                          std::int32_t ldsrc, std::int32_t rows, std::int32_t cols,
                                          const yla::c8* factor, std::int32_t conj_flag);
YLA_INTERNAL void __f___qv_dcache_to_ram_(double* dst, std::int32_t lddst, const double* src,
                                          std::int32_t ldsrc, std::int32_t rows, std::int32_t cols);
YLA_INTERNAL void __f___qv_scache_to_ram_(float* dst, std::int32_t lddst, const float* src,
                                          std::int32_t ldsrc, std::int32_t rows, std::int32_t cols);
YLA_INTERNAL void __f___qv_zcache_to_ram_(yla::c16* dst, std::int32_t lddst, const yla::c16* src,
                                          std::int32_t ldsrc, std::int32_t rows, std::int32_t cols);
YLA_INTERNAL void __f___qv_ccache_to_ram_(yla::c8* dst, std::int32_t lddst, const yla::c8* src,
                                          std::int32_t ldsrc, std::int32_t rows, std::int32_t cols);
