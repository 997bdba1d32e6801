// The blocking parameters of the GEMM kernels, all in one place.
//
// The blocked drivers' block sizes (MB, KB, NB) by precision, case and external-cache tier (the
// cache size is the chip parameter of chip/chip_parameters.hpp), the depths the SIMD kernels take,
// the drivers' work areas and the depth chunks of the unstaged path. The shapes of the register
// tiles (rows and columns per tile) belong to the vector width and stay with the kernels of each
// instruction set (block_kernels_avx2.cpp, block_kernels_avx512.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace yla::blocked {

using i32 = std::int32_t;

// ---- Block sizes of the blocked drivers -------------------------------------------------------
// MB / KB / NB by precision, transposition case and external-cache tier. The depth KB shows in
// the results (single-precision sums are rounded once per depth block, and the fringes are
// summed block by block), so the table never follows the host's cache.

struct block_sizes {
  i32 mb, kb, nb;
};

// Real cases: 0 nn, 1 nt, 2 tn, 3 tt. Tiers: 0 cache >= 2 MiB, 1 cache >= 1 MiB, 2 below.
inline block_sizes real_blocks(bool single, int cs, i32 cache) {
  static constexpr block_sizes d[4][3] = {
      {{256, 192, 288}, {200, 144, 200}, {144, 128, 160}},  // nn
      {{192, 128, 192}, {192, 128, 192}, {144, 128, 144}},  // nt
      {{256, 200, 288}, {200, 144, 200}, {144, 128, 160}},  // tn
      {{192, 128, 184}, {192, 128, 184}, {144, 128, 144}},  // tt
  };
  static constexpr block_sizes s[4][3] = {
      {{384, 256, 384}, {256, 256, 256}, {208, 192, 208}},  // nn
      {{272, 192, 256}, {272, 192, 256}, {208, 192, 208}},  // nt
      {{384, 256, 384}, {256, 256, 256}, {208, 192, 208}},  // tn
      {{272, 192, 256}, {272, 192, 256}, {208, 192, 208}},  // tt
  };
  const int tier = cache >= 2097152 ? 0 : cache >= 1048576 ? 1 : 2;
  return single ? s[cs][tier] : d[cs][tier];
}

// Complex cases: B as stored (nn, tn, cn) or not. COMPLEX(8) splits the tiers at 2 MiB and
// 1 MiB, COMPLEX(4) at 4 MiB and 1 MiB.
inline block_sizes complex_blocks(bool single, bool b_stored, i32 cache) {
  static constexpr block_sizes z[2][3] = {
      {{144, 88, 144}, {144, 88, 144}, {104, 96, 104}},
      {{184, 128, 184}, {144, 144, 144}, {112, 96, 96}},
  };
  static constexpr block_sizes c[2][3] = {
      {{192, 120, 192}, {192, 120, 192}, {144, 128, 144}},
      {{256, 192, 288}, {200, 144, 200}, {144, 144, 144}},
  };
  const int tier = cache >= (single ? 4194304 : 2097152) ? 0 : cache >= 1048576 ? 1 : 2;
  return single ? c[b_stored][tier] : z[b_stored][tier];
}

// Clips the table's sizes to the problem: each test on the full dimension, the new size the
// dimension rounded down to the tile (4 real, 2 complex).
inline block_sizes clip(block_sizes s, i32 m, i32 n, i32 k, i32 tile) {
  if (k < s.kb) s.kb = k - k % tile;
  if (m < s.mb) s.mb = m - m % tile;
  if (n < s.nb) s.nb = n - n % tile;
  return s;
}

// ---- Depths of the SIMD register-block kernels -------------------------------------------------
namespace fast {
// Deepest blocks the SIMD kernels take (REAL(4) depth blocks are 256 deep, COMPLEX(4) 192).
constexpr i32 kMaxDepth = 256;
constexpr i32 kMaxComplexDepth = 192;
// The deepest REAL(8) depth block a level's real_depth may ask for.
constexpr i32 kMaxRealDepth = 1024;
// The in-place path's REAL(8) depth blocks with B read where it lies (each level's real_depth).
// AVX2: a tile's strip of A and part of B, 256 deep, stay in the first-level cache together.
constexpr i32 kAvx2RealDepth = 256;
// AVX-512: a strip of 24 rows of A fills the first-level cache at 256 deep already, so the
// blocks go deep and pass over C rarely.
constexpr i32 kAvx512RealDepth = 1024;
static_assert(kAvx2RealDepth <= kMaxRealDepth && kAvx512RealDepth <= kMaxRealDepth);
// The bytes of B (k deep) that one group of columns of the staged path keeps in the second-level
// cache.
constexpr std::size_t kColumnGroupBytes = std::size_t(640) << 10;
}  // namespace fast

// ---- Work areas of the blocked drivers ---------------------------------------------------------

// Bytes of the real driver's work area: the largest layout (case tn at 256/200/288 for REAL(8),
// 185,369 elements; nn at 384/256/384 for REAL(4), 348,297 elements) with a few elements to spare.
template <class T>
constexpr std::size_t real_work_bytes = sizeof(T) == 8 ? 185376 * 8 : 348312 * 4;

// The real in-place path takes the columns kInPlaceCols at a time, wider than the staged path's
// NB: every column block copies all of A once more (alpha 1 and B as stored, which packs no B: all
// of them at once). It packs B, widened to double, at the start of the work area: at most
// kMaxDepth by kInPlaceCols (REAL(4) depth blocks are at most 256 deep).
inline constexpr i32 kInPlaceCols = 512;
static_assert(std::size_t(fast::kMaxDepth) * kInPlaceCols * sizeof(double) <=
              real_work_bytes<double>);
static_assert(std::size_t(fast::kMaxDepth) * kInPlaceCols * sizeof(double) <=
              real_work_bytes<float>);

// The rest of the work area, after packed_b's room, takes the copies of a block of rows of A
// (packed_a): 384 KiB or 336 KiB, in the second-level cache while the column tiles pass over it.
// A REAL(8) strip is at most kMaxRealDepth deep, and 3 more where it takes the depth fringe.
template <class T>
inline constexpr i32 kPackedALen = i32(real_work_bytes<T> / sizeof(double) -
                                       std::size_t(fast::kMaxDepth) * kInPlaceCols);
static_assert(kPackedALen<float> >= 24 * fast::kMaxDepth);
static_assert(kPackedALen<double> >= 24 * (fast::kMaxRealDepth + 3));

// Bytes of the complex driver's work area: the largest layout (case nn at 184/128/184 for
// COMPLEX(8), 81,641 elements; nn at 256/192/288 for COMPLEX(4), 179,169 elements) with a few
// elements to spare.
template <class R>
constexpr std::size_t complex_work_bytes = sizeof(R) == 8 ? 81645 * 16 : 179176 * 8;

}  // namespace yla::blocked

// ---- Depth chunks of the unstaged path (direct_gemm.hpp) ---------------------------------------
namespace yla::blocked::direct {

// The REAL(8) and COMPLEX(8) chunk.
constexpr i32 kDepth = 128;
// The deepest chunks (REAL(4) depth blocks are up to 256 deep, COMPLEX(4) ones 192).
constexpr i32 kMaxChunk = 256;
constexpr i32 kMaxComplexChunk = 192;
// The deepest op(A) transposed that a small product copies in the frame of its entry.
constexpr i32 kSmallDepth = 64;
// Bytes of B (as doubles) in one group of columns.
constexpr std::size_t kGroupBytes = std::size_t(192) << 10;

}  // namespace yla::blocked::direct
