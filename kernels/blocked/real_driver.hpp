// The template of the blocked REAL(8) and REAL(4) GEMM drivers.
//
// The blocked REAL(8)/REAL(4) GEMM driver, C := alpha.op(A).op(B) + beta.C, one template for
// both precisions (pp_dgemm.cpp and pp_sgemm.cpp stamp it; the routines of each precision come from
// kernels/precision.hpp).
//
// The dimensions are split into multiples of 4 (m_main, n_main, k_main), covered by the
// register-block kernel of the transposition case, and the 0 to 3 rows, columns and depth steps
// left over (mr, nr, kr), handed to the clean-up kernel of the case. Blocks are staged in the
// work area: C times beta, A times 1, B times alpha; a row block's sums stay in c_block across
// its depth blocks and the last depth block stores straight into C. The plan (real_plan) fixes
// the case, the split, the block sizes and the layout once; walk_blocks (block_walk.hpp) runs
// the block loops and calls the steps below at their points:
//
//   DO jj = 1, n_main, NB                      column blocks
//     DO ii = 1, m_main, MB                    row blocks
//       c_block = beta * C(ii.., jj..)
//       depth fringe (k_main+1..k) into c_block and the column strip
//       DO kk = 1, k_main, KB                  depth blocks
//         a_panel = A block, b_panel = alpha * B block
//         kernel: c_block (or C on the last depth block) += op(a_panel) * op(b_panel)
//         column strip, row strip and corner: this depth block's share
//       write back the column strip, the corner and the row strip
//
// Every element is one running sum from beta*C: the main part and the column strip take the
// depth fringe first, the row strip and the corner last.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "kernels/cleanup/cleanup.hpp"
#include "kernels/chip/chip_parameters.hpp"
#include "kernels/level12/level12.hpp"
#include "kernels/precision.hpp"
#include "kernels/blocked/block_walk.hpp"
#include "kernels/blocked/scalar_blocks.hpp"
#include "kernels/blocked/simd_tables.hpp"

namespace yla::blocked {

// The routines of the precision (kernels/precision.hpp).
template <class T>
using real_kernels = kernels::precision<T>;

// REAL(8) with B read where it lies takes its depth in as few blocks as it can, at most the
// level's real_depth deep and all of about the same depth: each depth block is a pass over C (a
// read and a write of every element). (Packed B is not deeper: its room would hold fewer columns.)
inline i32 in_place_depth(i32 k_main, i32 most) {
  const i32 blocks = (k_main + most - 1) / most;
  return (k_main + blocks - 1) / blocks;
}

// Constants passed by address: the factor 1.0 (also alpha or beta of the clean-up kernels) and
// the leading dimension 3 of the row strip and the corner.
template <class T>
inline constexpr T kRealOne = T(1);
inline constexpr i32 kThree = 3;

// Everything the block loops need, fixed once per call.
template <class T>
struct real_plan : block_grid, gemm_args<T> {
  bool ta, tb;  // A, B stored transposed
  int cs;       // case: 0 nn, 1 nt, 2 tn, 3 tt
  // The work area: the panels and c_block, then the fringe buffers, each with room for the
  // largest block of the call. a_depth_strip (A as stored: A(ii.., k_main+1..k)) and
  // a_row_strip (A transposed: A(kk.., m_main+1..m)) share the first fringe buffer,
  // b_col_strip (B as stored: alpha*B(kk.., n_main+1..n)) and b_depth_strip (B transposed:
  // alpha*B(jj.., k_main+1..k)) the second.
  T *a_panel, *b_panel, *c_block;
  i32 lda_panel, ldb_panel;  // MB or KB, KB or NB: the panels keep A's and B's orientation
  T *a_depth_strip, *a_row_strip, *b_col_strip, *b_depth_strip;
  T *c_row_strip, *c_col_strip, *c_corner;  // leading dimensions 3, MB, 3
  double* packed_b;                         // the in-place path's B, at the start of the area
  double* packed_a;                         // and its block of rows of A, after packed_b's room
  // The column strip and its depth fringe read A in place rather than from a staged copy: REAL(8)
  // on the in-place path. (REAL(4) stages it: where the single-column clean-up kernel, a
  // matrix-vector product, finds A's columns changes how it sums.)
  bool strip_a_in_place;

  // The caller's A and B by position in op(A) (row i, depth p) and op(B) (depth p, column j),
  // 1-based; C by its own position.
  const T* A(i32 i, i32 p) const {
    const T* a = this->a;
    return ta ? a + at(p - 1, i - 1, *this->lda) : a + at(i - 1, p - 1, *this->lda);
  }
  const T* B(i32 p, i32 j) const {
    const T* b = this->b;
    return tb ? b + at(j - 1, p - 1, *this->ldb) : b + at(p - 1, j - 1, *this->ldb);
  }
  T* C(i32 i, i32 j) const { return this->c + at(i - 1, j - 1, *this->ldc); }

  // The case's clean-up kernel at the call's level.
  void clean(YLA_CLEAN_ARGS(T)) const {
    cleanup::run(this->level, cs, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
  }
};

// An operand of a fringe step: its first element, its leading dimension and the alpha that
// goes with it (the caller's where it is read in place, 1.0 where it was staged times alpha).
template <class T>
struct fringe_operand {
  const T* x;
  const i32* ld;
  const T* alpha;
};

template <class T>
real_plan<T> plan_real(isa::level level, int cs, i32 m, i32 n, i32 k, const T* alpha, const T* a,
                       const i32* lda, const T* b, const i32* ldb, const T* beta, T* c,
                       const i32* ldc, unsigned char* work) {
  real_plan<T> p;
  static_cast<block_grid&>(p) = split_grid(
      m, n, k, 4, real_blocks(real_kernels<T>::single, cs, __f___qv_zhr_get_chip_cache_()), level);
  p.cs = cs;
  p.ta = cs >= 2;
  p.tb = cs % 2 == 1;
  static_cast<gemm_args<T>&>(p) = {alpha, beta, a, b, c, lda, ldb, ldc};
  p.a_panel = reinterpret_cast<T*>(work);
  p.b_panel = p.a_panel + ptrdiff(p.MB) * p.KB;
  p.c_block = p.b_panel + ptrdiff(p.KB) * p.NB;
  p.lda_panel = p.ta ? p.KB : p.MB;
  p.ldb_panel = p.tb ? p.NB : p.KB;
  p.a_depth_strip = p.a_row_strip = p.c_block + ptrdiff(p.MB) * p.NB;
  p.b_col_strip = p.b_depth_strip = p.a_depth_strip + 3 * (p.ta ? p.KB : p.MB);
  p.c_row_strip = p.b_col_strip + 3 * (p.tb ? p.NB : p.KB);
  p.c_col_strip = p.c_row_strip + 3 * p.NB;
  p.c_corner = p.c_col_strip + 3 * p.MB;
  p.packed_b = reinterpret_cast<double*>(work);
  p.packed_a = p.packed_b + ptrdiff(fast::kMaxDepth) * kInPlaceCols;
  p.in_place = p.vt != nullptr;
  p.strip_a_in_place = p.in_place && !real_kernels<T>::single;
  return p;
}

// ---- The main part in place -------------------------------------------------------------------
//
// On SIMD levels the main part C(1:m_main, 1:n_main) is computed in place, with fewer passes over
// memory than through c_block:
//
//   C(1:m_main, 1:n_main) = beta * C(1:m_main, 1:n_main)   (beta 0: only for a separate fringe)
//   [separate fringe] C(1:m_main, 1:n_main) += the depth fringe's terms, by the clean-up kernel,
//                     NB columns at a time
//   DO jj = 1, n_main, kInPlaceCols        (alpha 1, B as stored: every column at once)
//     DO kk = 1, k_main, depth             depth: KB for REAL(4); for REAL(8) in_place_depth with
//                                          B read in place (the fringe on top of the first
//                                          block), else kMaxDepth, less kr in the first block
//                                          when it takes the fringe
//       packed_b = alpha * op(B)(kk.., jj..), rounded to T, widened to double, after
//                  alpha * op(B)(k_main+1..k, jj..) in the first block when it takes the fringe
//                  (alpha 1, B as stored: none, the kernel reads B where it lies, the fringe's
//                  rows and then the block's)
//       C(1:m_main, jj..) += op(A)(1:m_main, [k_main+1..k,] kk..) * packed_b      every row at once
//                            (beta 0, first pass, no separate fringe: the sums start from +0,
//                            C unread)
//
// The block loops then do only the strips and the corner. The bits are those of the staged path:
// - each sum starts from beta*C(i, j) rounded to T, as the staging of C gives it (+0 for a zero
//   beta, which the kernel puts in its registers rather than in C);
// - alpha*B(p, j) is rounded to T before it meets A, as the staging of B rounds it, and A is read
//   in place, which is what a copy times 1.0 gives;
// - the depth fringe's terms come first. The staged path adds them by the clean-up kernel, one
//   rounded product and one rounded sum a term, with B times alpha rounded where B is stored
//   transposed and alpha applied to the sum of the terms otherwise; the first depth block takes
//   them at its head, as the kernel's own terms, where that is the same arithmetic (REAL(8) with
//   B transposed or alpha 1 or -1), and a separate pass of the clean-up kernel on C does otherwise
//   (REAL(4) always: the staged path rounds its fringe sums to single before the depth blocks);
// - the terms are added one at a time in increasing depth, as the register-block kernel adds them;
// - REAL(8) sums pass from one depth block to the next as doubles in either path, so the depth
//   blocks may be of any depth here; REAL(4) sums are rounded to single once per depth block of KB
//   in both.
template <class T>
fringe_operand<T> b_depth_operand(const real_plan<T>& p, const block_pos& blk);

template <class T>
void in_place_main_part(const real_plan<T>& p) {
  const T be = *p.beta, al = *p.alpha;
  // REAL(4) sums the depth fringe apart, rounded to single before the depth blocks take it.
  const bool fold = p.kr != 0 && !real_kernels<T>::single && folds_depth_fringe(p.tb, al);
  const bool separate = p.kr != 0 && !fold;
  if (be != T(1) && (be != T(0) || separate))
    for (i32 j = 1; j <= p.n_main; ++j) {
      T* col = p.C(1, j);
      if (be == T(0))
        for (i32 i = 0; i < p.m_main; ++i) col[i] = T(0);
      else
        for (i32 i = 0; i < p.m_main; ++i) col[i] = col[i] * be;
    }
  if (separate) {
    block_pos blk;
    for (blk.jj = 1; blk.jj <= p.n_main; blk.jj += p.NB) {
      blk.jb = block_len(p.NB, p.n_main, blk.jj);
      if (p.tb)
        real_kernels<T>::stage(p.b_depth_strip, p.NB, p.B(p.k_main + 1, blk.jj), *p.ldb, blk.jb,
                               p.kr, p.alpha);
      const fringe_operand<T> y = b_depth_operand(p, blk);
      p.clean(&p.m_main, &blk.jb, &p.kr, y.alpha, p.A(1, p.k_main + 1), p.lda, y.x, y.ld,
              &kRealOne<T>, p.C(1, blk.jj), p.ldc);
    }
  }
  // Alpha one and B as stored: the tiles read B where it lies, down its columns (there is nothing
  // to scale or round; REAL(4) widened as it is broadcast), every column at once, and the first
  // depth block takes a REAL(8) depth fringe at its head from B's last rows, on top of its own
  // depth. B stored transposed is packed: the tiles would take each depth step from another row
  // of it.
  const bool b_as_is = al == T(1) && !p.tb;
  const i32 depth = real_kernels<T>::single ? p.KB
                    : b_as_is               ? in_place_depth(p.k_main, p.vt->real_depth)
                                            : fast::kMaxDepth;
  const i32 cols = b_as_is ? p.n_main : kInPlaceCols;
  for (i32 jj = 1; jj <= p.n_main; jj += cols) {
    const i32 jb = block_len(cols, p.n_main, jj);
    for (i32 kk = 1; kk <= p.k_main;) {
      const i32 kf = kk == 1 && fold ? p.kr : 0;
      const i32 kb = block_len(b_as_is ? depth : depth - kf, p.k_main, kk);
      const i32 kh = kf != 0 ? p.k_main + 1 : kk;  // where the block's first term lies
      const double* const bp = b_as_is ? nullptr : p.packed_b;
      if (!b_as_is)
        pack_b(kf, p.B(kh, jj), kb, p.B(kk, jj), jb, *p.ldb, p.tb, al, al != T(1), p.packed_b,
               p.vt->real_nr);
      const bool from_zero = kk == 1 && be == T(0) && !separate;
      if constexpr (sizeof(T) == 8)
        p.vt->dp(p.m_main, jb, kf, p.A(1, kh), kb, p.A(1, kk), *p.lda, p.ta, bp, p.B(kk, jj),
                 p.B(kh, jj), *p.ldb, p.C(1, jj), *p.ldc, from_zero, p.packed_a, kPackedALen<T>);
      else
        p.vt->sp(p.m_main, jb, kf, p.A(1, kh), kb, p.A(1, kk), *p.lda, p.ta, bp, p.B(kk, jj),
                 p.B(kh, jj), *p.ldb, p.C(1, jj), *p.ldc, from_zero, p.packed_a, kPackedALen<T>);
      kk += kb;
    }
  }
}

// ---- Steps of the block loops -----------------------------------------------------------------

template <class T>
void stage_corner(const real_plan<T>& p) {
  real_kernels<T>::stage(p.c_corner, 3, p.C(p.m_main + 1, p.n_main + 1), *p.ldc, p.mr, p.nr,
                         p.beta);
}

template <class T>
void stage_row_strip(const real_plan<T>& p, const block_pos& blk) {
  real_kernels<T>::stage(p.c_row_strip, 3, p.C(p.m_main + 1, blk.jj), *p.ldc, p.mr, blk.jb, p.beta);
}

template <class T>
void stage_c_block(const real_plan<T>& p, const block_pos& blk) {
  real_kernels<T>::stage(p.c_block, p.MB, p.C(blk.ii, blk.jj), *p.ldc, blk.ib, blk.jb, p.beta);
}

template <class T>
void stage_col_strip(const real_plan<T>& p, const block_pos& blk) {
  real_kernels<T>::stage(p.c_col_strip, p.MB, p.C(blk.ii, p.n_main + 1), *p.ldc, blk.ib, p.nr,
                         p.beta);
}

// The depth fringe's operands: op(A)(ii.., k_main+1..k), in place (A transposed) or in
// a_depth_strip; op(B)(k_main+1..k, jj..), in place times alpha (B as stored) or in
// b_depth_strip, staged times alpha by depth_fringe in the same row block.
template <class T>
fringe_operand<T> a_depth_operand(const real_plan<T>& p, const block_pos& blk) {
  if (p.ta || p.strip_a_in_place) return {p.A(blk.ii, p.k_main + 1), p.lda, nullptr};
  return {p.a_depth_strip, &p.MB, nullptr};
}
template <class T>
fringe_operand<T> b_depth_operand(const real_plan<T>& p, const block_pos& blk) {
  if (p.tb) return {p.b_depth_strip, &p.NB, &kRealOne<T>};
  return {p.B(p.k_main + 1, blk.jj), p.ldb, p.alpha};
}

// This depth block's operands of the strips: op(A)(m_main+1..m, kk..), in place (A as stored)
// or in a_row_strip; op(B)(kk.., n_main+1..n), in place times alpha (B transposed) or in
// b_col_strip, staged times alpha.
template <class T>
fringe_operand<T> a_row_operand(const real_plan<T>& p, const block_pos& blk) {
  if (p.ta) return {p.a_row_strip, &p.KB, nullptr};
  return {p.A(p.m_main + 1, blk.kk), p.lda, nullptr};
}
template <class T>
fringe_operand<T> b_col_operand(const real_plan<T>& p, const block_pos& blk) {
  if (p.tb) return {p.B(blk.kk, p.n_main + 1), p.ldb, p.alpha};
  return {p.b_col_strip, &p.KB, &kRealOne<T>};
}

// The depth fringe of a row block, before its depth loop: into c_block (unless the main part was
// done in place) and, in the first column block, into its piece of the column strip.
template <class T>
void depth_fringe(const real_plan<T>& p, const block_pos& blk, const strip_flags& f) {
  const T* const one = &kRealOne<T>;
  if (!p.ta && !p.strip_a_in_place)
    real_kernels<T>::stage(p.a_depth_strip, p.MB, p.A(blk.ii, p.k_main + 1), *p.lda, blk.ib, p.kr,
                           one);
  if (p.tb)
    real_kernels<T>::stage(p.b_depth_strip, p.NB, p.B(p.k_main + 1, blk.jj), *p.ldb, blk.jb, p.kr,
                           p.alpha);
  const fringe_operand<T> x = a_depth_operand(p, blk), y = b_depth_operand(p, blk);
  if (!p.in_place)
    p.clean(&blk.ib, &blk.jb, &p.kr, y.alpha, x.x, x.ld, y.x, y.ld, one, p.c_block, &p.MB);
  if (f.col_strip_pending)
    p.clean(&blk.ib, &p.nr, &p.kr, p.alpha, x.x, x.ld, p.B(p.k_main + 1, p.n_main + 1), p.ldb, one,
            p.c_col_strip, &p.MB);
}

// One depth block: the panels, the register-block kernel (unless the main part was done in
// place) and the strips' and the corner's shares, which read the same panels.
template <class T>
void depth_block(const real_plan<T>& p, const block_pos& blk, const strip_flags& f) {
  const T* const one = &kRealOne<T>;
  // The SIMD kernels copy their operands themselves, and where the main part was done in place
  // the strips read B when alpha is one, and A as strip_a_in_place says, in place: a panel is
  // staged only where a fringe step needs its values (a factor of one changes no value).
  const bool stage_a = p.vt == nullptr || (f.col_strip_pending && !p.strip_a_in_place);
  const bool stage_b = p.in_place ? f.row_strip_pending && *p.alpha != T(1)
                                  : p.vt == nullptr || f.row_strip_pending || *p.alpha != T(1);
  const fringe_operand<T> a_main = stage_a ? fringe_operand<T>{p.a_panel, &p.lda_panel, nullptr}
                                           : fringe_operand<T>{p.A(blk.ii, blk.kk), p.lda, nullptr};
  const fringe_operand<T> b_main = stage_b ? fringe_operand<T>{p.b_panel, &p.ldb_panel, nullptr}
                                           : fringe_operand<T>{p.B(blk.kk, blk.jj), p.ldb, nullptr};
  if (stage_a) {
    if (p.ta)
      real_kernels<T>::stage(p.a_panel, p.KB, p.A(blk.ii, blk.kk), *p.lda, blk.kb, blk.ib, one);
    else
      real_kernels<T>::stage(p.a_panel, p.MB, p.A(blk.ii, blk.kk), *p.lda, blk.ib, blk.kb, one);
  }
  if (stage_b) {
    if (p.tb)
      real_kernels<T>::stage(p.b_panel, p.NB, p.B(blk.kk, blk.jj), *p.ldb, blk.jb, blk.kb, p.alpha);
    else
      real_kernels<T>::stage(p.b_panel, p.KB, p.B(blk.kk, blk.jj), *p.ldb, blk.kb, blk.jb, p.alpha);
  }
  if (!p.in_place)
    block_kernel(p.vt, p.cs, blk.ib, blk.jb, blk.kb, a_main.x, *a_main.ld, b_main.x, *b_main.ld,
                 p.c_block, p.MB, p.C(blk.ii, blk.jj),
                 blk.kk + blk.kb - 1 >= p.k_main ? *p.ldc : 0);

  if (f.col_strip_pending) {
    if (!p.tb)
      real_kernels<T>::stage(p.b_col_strip, p.KB, p.B(blk.kk, p.n_main + 1), *p.ldb, blk.kb, p.nr,
                             p.alpha);
    const fringe_operand<T> y = b_col_operand(p, blk);
    p.clean(&blk.ib, &p.nr, &blk.kb, y.alpha, a_main.x, a_main.ld, y.x, y.ld, one, p.c_col_strip,
            &p.MB);
  }
  if (f.row_strip_pending) {
    if (p.ta)
      real_kernels<T>::stage(p.a_row_strip, p.KB, p.A(p.m_main + 1, blk.kk), *p.lda, blk.kb, p.mr,
                             one);
    const fringe_operand<T> x = a_row_operand(p, blk);
    p.clean(&p.mr, &blk.jb, &blk.kb, one, x.x, x.ld, b_main.x, b_main.ld, one, p.c_row_strip,
            &kThree);
    if (f.col_strip_pending) {
      const fringe_operand<T> y = b_col_operand(p, blk);
      p.clean(&p.mr, &p.nr, &blk.kb, y.alpha, x.x, x.ld, y.x, y.ld, one, p.c_corner, &kThree);
    }
  }
}

// After a row block's depth loop: the column strip's piece goes back to C, then the corner and
// the row strip take their depth fringe last and go back.
template <class T>
void finish_row_block(const real_plan<T>& p, const block_pos& blk, strip_flags& f) {
  const T* const one = &kRealOne<T>;
  if (f.col_strip_pending)
    real_kernels<T>::back(p.C(blk.ii, p.n_main + 1), *p.ldc, p.c_col_strip, p.MB, blk.ib, p.nr);
  if (f.corner_pending && f.row_strip_pending && f.col_strip_pending) {
    if (p.kr != 0)
      p.clean(&p.mr, &p.nr, &p.kr, p.alpha, p.A(p.m_main + 1, p.k_main + 1), p.lda,
              p.B(p.k_main + 1, p.n_main + 1), p.ldb, one, p.c_corner, &kThree);
    real_kernels<T>::back(p.C(p.m_main + 1, p.n_main + 1), *p.ldc, p.c_corner, 3, p.mr, p.nr);
    f.corner_pending = 0;
  }
  if (f.row_strip_pending) {
    if (p.kr != 0) {
      const fringe_operand<T> y = b_depth_operand(p, blk);
      p.clean(&p.mr, &blk.jb, &p.kr, y.alpha, p.A(p.m_main + 1, p.k_main + 1), p.lda, y.x, y.ld,
              one, p.c_row_strip, &kThree);
    }
    real_kernels<T>::back(p.C(p.m_main + 1, blk.jj), *p.ldc, p.c_row_strip, 3, p.mr, blk.jb);
    f.row_strip_pending = 0;
  }
}

// ---- The driver -------------------------------------------------------------------------------

// m or n zero, or nothing to multiply (alpha or k zero): C is left alone, zeroed without being
// read (beta 0) or scaled column by column. True when C is done.
template <class T>
bool real_nothing_to_multiply(const i32* pm, const i32* pn, const i32* pk, const T* alpha,
                              const T* beta, T* c, const i32* ldc) {
  const i32 m = *pm, n = *pn;
  if (m == 0 || n == 0) return true;
  if (*alpha != T(0) && *pk != 0) return false;
  if (*beta == T(1)) return true;
  for (i32 j = 0; j < n; ++j) {
    T* col = c + at(0, j, *ldc);
    if (*beta == T(0)) {
      for (i32 i = 0; i < m; ++i) col[i] = T(0);
    } else {
      real_kernels<T>::scal(pm, beta, col, &kInc1);
    }
  }
  return true;
}

// The driver at the kernels of the call's level.
template <class T>
void real_driver(isa::level level, const char* transa, const char* transb, const i32* pm,
                 const i32* pn, const i32* pk, const T* alpha, const T* a, const i32* lda,
                 const T* b, const i32* ldb, const T* beta, T* c, const i32* ldc) {
  if (real_nothing_to_multiply(pm, pn, pk, alpha, beta, c, ldc)) return;
  const bool ta = !(transa[0] == 'N' || transa[0] == 'n');
  const bool tb = !(transb[0] == 'N' || transb[0] == 'n');
  const int cs = 2 * ta + tb;
  if (*pm < 4 || *pn < 4 || *pk < 4) {
    cleanup::run(level, cs, pm, pn, pk, alpha, a, lda, b, ldb, beta, c, ldc);
    return;
  }
  work_area<real_work_bytes<T>> work;
  const real_plan<T> p =
      plan_real(level, cs, *pm, *pn, *pk, alpha, a, lda, b, ldb, beta, c, ldc, work.bytes);
  if (p.in_place) {
    in_place_main_part(p);
    if (p.mr == 0 && p.nr == 0) return;
  }
  walk_blocks(p);
}

}  // namespace yla::blocked
