// The panel copies of the blocked GEMM drivers, one pair per precision.
//
// Panel copies between a caller's column-major matrix and a blocked driver's work array: staging
// times a factor (ram_to_cache) and write-back (cache_to_ram), one member per precision. A column
// is moved in increasing row order; whole runs go through the compiler's vector moves, which write
// the same values as element-by-element moves and read nothing outside the source block.
#include "kernels/blocked/blocked_gemm.hpp"
#include "kernels/blocked/scalar_blocks.hpp"

using yla::c16;
using yla::c8;
using yla::gemm::i32;

YLA_INTERNAL void __f___qv_dram_to_cache_(double* dst, i32 lddst, const double* src, i32 ldsrc,
                                          i32 rows, i32 cols, const double* factor) {
  yla::gemm::ram_to_cache(dst, lddst, src, ldsrc, rows, cols, factor);
}
YLA_INTERNAL void __f___qv_sram_to_cache_(float* dst, i32 lddst, const float* src, i32 ldsrc,
                                          i32 rows, i32 cols, const float* factor) {
  yla::gemm::ram_to_cache(dst, lddst, src, ldsrc, rows, cols, factor);
}
YLA_INTERNAL void __f___qv_zram_to_cache_(c16* dst, i32 lddst, const c16* src, i32 ldsrc, i32 rows,
                                          i32 cols, const c16* factor, i32 conj_flag) {
  yla::gemm::ram_to_cache(dst, lddst, src, ldsrc, rows, cols, factor, conj_flag);
}
YLA_INTERNAL void __f___qv_cram_to_cache_(c8* dst, i32 lddst, const c8* src, i32 ldsrc, i32 rows,
                                          i32 cols, const c8* factor, i32 conj_flag) {
  yla::gemm::ram_to_cache(dst, lddst, src, ldsrc, rows, cols, factor, conj_flag);
}
YLA_INTERNAL void __f___qv_dcache_to_ram_(double* dst, i32 lddst, const double* src, i32 ldsrc,
                                          i32 rows, i32 cols) {
  yla::gemm::cache_to_ram(dst, lddst, src, ldsrc, rows, cols);
}
YLA_INTERNAL void __f___qv_scache_to_ram_(float* dst, i32 lddst, const float* src, i32 ldsrc,
                                          i32 rows, i32 cols) {
  yla::gemm::cache_to_ram(dst, lddst, src, ldsrc, rows, cols);
}
YLA_INTERNAL void __f___qv_zcache_to_ram_(c16* dst, i32 lddst, const c16* src, i32 ldsrc, i32 rows,
                                          i32 cols) {
  yla::gemm::cache_to_ram(dst, lddst, src, ldsrc, rows, cols);
}
YLA_INTERNAL void __f___qv_ccache_to_ram_(c8* dst, i32 lddst, const c8* src, i32 ldsrc, i32 rows,
                                          i32 cols) {
  yla::gemm::cache_to_ram(dst, lddst, src, ldsrc, rows, cols);
}
