// The block walk both blocked GEMM drivers share.
//
// The split of the dimensions, the work area and the nest of column, row and depth blocks with
// the points where the fringe steps come in. Both drivers cut C := alpha.op(A).op(B) + beta.C the
// same way. The register-block kernels take the rows, columns and depth rounded down to their tile
// (4 real, 2 complex: m_main, n_main, k_main); what is left over (mr, nr, kr) forms the row strip
// (rows m_main+1..m), the column strip (columns n_main+1..n), their corner and the depth fringe.
// Each driver supplies the steps below for its plan type; walk_blocks calls them in this order:
//
//   stage_corner                                  (when mr and nr are both non-zero)
//   DO jj = 1, n_main, NB                         column blocks
//     stage_row_strip                             (when mr is non-zero)
//     DO ii = 1, m_main, MB                       row blocks
//       stage_c_block, stage_col_strip            (the column strip in the first column block)
//       depth_fringe                              (when kr is non-zero)
//       DO kk = 1, k_main, KB                     depth blocks
//         depth_block                             panels, kernel and the strips' shares
//       finish_row_block                          write-backs of the strips and the corner
//
// The column strip is worked on only in the first column block (in every row block there), the
// row strip of each column block only in its first row block, the corner only in the first row
// block of the first column block. When the main part has already been computed in place
// (in_place), c_block is never staged and the row blocks stop once no strip is pending.
#pragma once

#include <cstddef>

#include "kernels/blocked/scalar_blocks.hpp"
#include "kernels/blocked/simd_tables.hpp"

namespace yla::blocked {

// The increment 1, passed by address.
inline constexpr i32 kInc1 = 1;

// The caller's scalars and operands, as passed.
template <class T>
struct gemm_args {
  const T *alpha, *beta;
  const T *a, *b;
  T* c;
  const i32 *lda, *ldb, *ldc;
};

// The dimensions and their split, the clipped block sizes and the path the main part takes,
// fixed once per call.
struct block_grid {
  i32 m, n, k;
  i32 m_main, n_main, k_main;  // rounded down to the tile
  i32 mr, nr, kr;              // left over
  i32 MB, KB, NB;              // block sizes after clipping
  isa::level level;            // the call's instruction-set level
  const variant_table* vt;     // its SIMD kernels, or null for the scalar level
  bool in_place;               // the main part runs in place (the drivers' in_place_main_part)
};

// The split of m, n and k on a tile, the table's block sizes clipped to the problem, the call's
// level and its kernels; the main part runs in place on SIMD levels when no depth is left over.
inline block_grid split_grid(i32 m, i32 n, i32 k, i32 tile, block_sizes table, isa::level level) {
  block_grid g;
  g.m = m;
  g.n = n;
  g.k = k;
  g.m_main = m - m % tile;
  g.n_main = n - n % tile;
  g.k_main = k - k % tile;
  g.mr = m - g.m_main;
  g.nr = n - g.n_main;
  g.kr = k - g.k_main;
  const block_sizes s = clip(table, m, n, k, tile);
  g.MB = s.mb;
  g.KB = s.kb;
  g.NB = s.nb;
  g.level = level;
  g.vt = variants_at(level);
  g.in_place = g.vt != nullptr && g.kr == 0;
  return g;
}

// The current block: its first row, column and depth (1-based) and its sizes. The clean-up,
// matrix-vector and rank-1 kernels take the sizes by address.
struct block_pos {
  i32 ii = 0, jj = 0, kk = 0;
  i32 ib = 0, jb = 0, kb = 0;
};

// Which parts of the fringe are still being worked on.
struct strip_flags {
  int corner_pending, col_strip_pending, row_strip_pending;
};

// Size of the block that starts at `first` (1-based) of `main`, at most `size`.
inline i32 block_len(i32 size, i32 main, i32 first) {
  return size < main - first + 1 ? size : main - first + 1;
}

template <class Plan>
void walk_blocks(const Plan& p) {
  block_pos blk;
  strip_flags f{1, p.nr != 0, p.mr != 0};
  if (p.mr != 0 && p.nr != 0) stage_corner(p);
  for (blk.jj = 1; blk.jj <= p.n_main; blk.jj += p.NB) {
    blk.jb = block_len(p.NB, p.n_main, blk.jj);
    if (p.mr != 0) {
      stage_row_strip(p, blk);
      f.row_strip_pending = 1;
    }
    for (blk.ii = 1; blk.ii <= p.m_main; blk.ii += p.MB) {
      blk.ib = block_len(p.MB, p.m_main, blk.ii);
      if (p.in_place && !f.col_strip_pending && !f.row_strip_pending) break;
      if (!p.in_place) stage_c_block(p, blk);
      if (f.col_strip_pending) stage_col_strip(p, blk);
      if (p.kr != 0) depth_fringe(p, blk, f);
      for (blk.kk = 1; blk.kk <= p.k_main; blk.kk += p.KB) {
        blk.kb = block_len(p.KB, p.k_main, blk.kk);
        depth_block(p, blk, f);
      }
      finish_row_block(p, blk, f);
    }
    f.col_strip_pending = 0;
  }
}

// The drivers' work area: raw bytes on the calling thread's stack, aligned to 64 bytes, from
// which a plan carves its typed buffers. The layout starts at the first byte.
template <std::size_t Bytes>
struct work_area {
  alignas(64) unsigned char bytes[Bytes];
  template <class T>
  T* start() {
    return reinterpret_cast<T*>(bytes);
  }
};

}  // namespace yla::blocked
