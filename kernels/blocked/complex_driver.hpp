// The template of the blocked COMPLEX(8) and COMPLEX(4) GEMM drivers.
//
// The blocked COMPLEX(8)/COMPLEX(4) GEMM driver, C := alpha.op(A).op(B) + beta.C with op(X)
// one of X, X**T and X**H; one template for both precisions (pp_zgemm.cpp and pp_cgemm.cpp stamp
// it; the routines of each precision come from kernels/precision.hpp).
//
// The block loops are those of the real driver (block_walk.hpp) on 2 by 2 tiles: m, n and k
// are split into even parts, covered by the register-block kernel of the case, and at most one
// odd row m, column n and depth step k. Those are computed with the matrix-vector, rank-1, axpy
// and dot kernels and with loops of the driver's own, interleaved with the blocks: the depth
// step k comes first for the main part and the column strip and last for the row strip and the
// corner. alpha goes with the staged B, or with the staged A when B is conjugated (case cc runs
// the tc kernel on alpha * conj(A)).
//
// The driver's own products x*y are (xr*yr - xi*yi, xr*yi + xi*yr), each product and sum
// rounded to double; in COMPLEX(4) the products of single-precision parts are exact and each
// part is rounded once more to single (common/complex_arith.hpp), and sums are single-precision
// additions. A conjugated operand has the sign of its imaginary part changed first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/complex_arith.hpp"
#include "common/yla.hpp"
#include "kernels/blocked/block_walk.hpp"
#include "kernels/blocked/scalar_blocks.hpp"
#include "kernels/blocked/simd_tables.hpp"
#include "kernels/chip/chip_parameters.hpp"
#include "kernels/level12/level12.hpp"
#include "kernels/precision.hpp"

namespace yla::blocked {

// The routines of the precision (kernels/precision.hpp).
template <class R>
using complex_kernels = kernels::precision<complex_of<R>>;

// The complex constant one, passed by address (a copy factor, and alpha or beta of the
// matrix-vector and rank-1 kernels).
template <class R>
inline constexpr complex_of<R> kComplexOne = {R(1), R(0)};

// The product of two elements. A COMPLEX(4) product is settled once rounded, so that a product
// feeding another product or a sum keeps its rounding to single precision (cplx::settled).
template <class R>
inline complex_of<R> cmul(complex_of<R> x, complex_of<R> y) {
  const complex_of<R> v = cplx::product(x, y);
  if constexpr (sizeof(R) == 4) return cplx::settled(v);
  return v;
}
template <class R>
inline complex_of<R> cadd(complex_of<R> x, complex_of<R> y) {
  return {R(x.re + y.re), R(x.im + y.im)};
}
template <class R>
inline complex_of<R> cconj(complex_of<R> x) {
  return {x.re, -x.im};
}

// The call as the caller made it: the forms of A and B, the operands and the scalars.
template <class R>
struct complex_call : gemm_args<complex_of<R>> {
  using T = complex_of<R>;
  int fa, fb;  // forms of A and B: kN, kT or kC
  T al, be;
  bool beta_zero, beta_one, alpha_one;

  // The caller's A and B by position in op(A) (row i, depth p) and op(B) (depth p, column j),
  // 1-based, and their values with the conjugation of the case; C by its own position.
  const T* A(i32 i, i32 p) const {
    const T* a = this->a;
    return fa == kN ? a + at(i - 1, p - 1, *this->lda) : a + at(p - 1, i - 1, *this->lda);
  }
  const T* B(i32 p, i32 j) const {
    const T* b = this->b;
    return fb == kN ? b + at(p - 1, j - 1, *this->ldb) : b + at(j - 1, p - 1, *this->ldb);
  }
  T opA(i32 i, i32 p) const { return fa == kC ? cconj(*A(i, p)) : *A(i, p); }
  T opB(i32 p, i32 j) const { return fb == kC ? cconj(*B(p, j)) : *B(p, j); }
  T& C(i32 i, i32 j) const { return this->c[at(i - 1, j - 1, *this->ldc)]; }
  T beta_times(const T& x) const { return beta_zero ? T{R(0), R(0)} : cmul(be, x); }
};

// Everything the block loops need, fixed once per call.
template <class R>
struct complex_plan : block_grid, complex_call<R> {
  using T = complex_of<R>;
  int slot;                      // kernel: nn nt tn tt cn ct nc tc (cc runs tc)
  const T *a_factor, *b_factor;  // a_panel and b_panel are staged times these
  i32 a_conj;                    // a_panel and a_row_strip hold conj(A) (case cc)
  const char* a_letter;          // "N", "T" or "C": op(A) for the matrix-vector kernel
  // The work area: the panels and c_block, then the fringe buffers, one column or row each.
  // a_depth_strip (A as stored: A(ii.., k)) and a_row_strip (otherwise: A(kk.., m)) share the
  // first fringe buffer, b_col_strip (B as stored: alpha*B(kk.., n)) and b_depth_strip
  // (otherwise: B(jj.., k)) the second.
  T *a_panel, *b_panel, *c_block;
  i32 lda_panel, ldb_panel;  // MB or KB, KB or NB: the panels keep A's and B's orientation
  T *a_depth_strip, *a_row_strip, *b_col_strip, *b_depth_strip;
  T *c_row_strip, *c_col_strip, *c_corner;

  // Element (r, q) of op(A)'s rows and (q, col) of op(B)'s columns in a panel or in place, as
  // stored in x (leading dimension ld), counted from the panel's corner.
  T a_pan(const T* x, i32 ld, i32 r, i32 q) const {
    return this->fa == kN ? x[at(r - 1, q - 1, ld)] : x[at(q - 1, r - 1, ld)];
  }
  T b_pan(const T* x, i32 ld, i32 q, i32 col) const {
    return this->fb == kN ? x[at(q - 1, col - 1, ld)] : x[at(col - 1, q - 1, ld)];
  }
};

template <class R>
complex_plan<R> plan_complex(isa::level level, const complex_call<R>& call, i32 m, i32 n, i32 k,
                             unsigned char* work) {
  using T = complex_of<R>;
  complex_plan<R> p;
  static_cast<complex_call<R>&>(p) = call;
  static_cast<block_grid&>(p) = split_grid(
      m, n, k, 2,
      complex_blocks(complex_kernels<R>::single, call.fb == kN, __f___qv_zhr_get_chip_cache_()),
      level);
  p.in_place = p.vt != nullptr;  // a depth step left over goes first, in place as well
  const int fa = call.fa, fb = call.fb;
  p.slot = fa == kC ? (fb == kC ? 7 : 4 + (fb == kT)) : fb == kC ? 6 + (fa == kT) : 2 * fa + fb;
  p.a_factor = fb == kC ? call.alpha : &kComplexOne<R>;
  p.b_factor = fb == kC ? &kComplexOne<R> : call.alpha;
  p.a_conj = fa == kC && fb == kC;
  p.a_letter = fa == kN ? "N" : fa == kT ? "T" : "C";
  p.a_panel = reinterpret_cast<T*>(work);
  p.b_panel = p.a_panel + ptrdiff(p.MB) * p.KB;
  p.c_block = p.b_panel + ptrdiff(p.KB) * p.NB;
  p.lda_panel = fa == kN ? p.MB : p.KB;
  p.ldb_panel = fb == kN ? p.KB : p.NB;
  p.a_depth_strip = p.a_row_strip = p.c_block + ptrdiff(p.MB) * p.NB;
  p.b_col_strip = p.b_depth_strip = p.a_depth_strip + (fa == kN ? p.MB : p.KB);
  p.c_row_strip = p.b_col_strip + (fb == kN ? p.KB : p.NB);
  p.c_col_strip = p.c_row_strip + p.NB;
  p.c_corner = p.c_col_strip + p.MB;
  return p;
}

// ---- Depth step k of the main part ----------------------------------------------------------

// The operands of depth step k for a block: A(ii.., k) times a_factor in a_depth_strip (A as
// stored), B(k, jj..) times b_factor in b_depth_strip (B otherwise).
template <class R>
void stage_depth_strips(const complex_plan<R>& p, const block_pos& blk) {
  const i32 k = p.k;
  if (p.fa == kN)
    complex_kernels<R>::stage(p.a_depth_strip, p.MB, p.A(blk.ii, k), *p.lda, blk.ib, 1, p.a_factor,
                              0);
  if (p.fb != kN)
    complex_kernels<R>::stage(p.b_depth_strip, p.NB, p.B(k, blk.jj), *p.ldb, blk.jb, 1, p.b_factor,
                              0);
}

// Depth step k of a block of the main part, held at cb (leading dimension ldcb), its depth
// strips staged: a rank-1 update, or a loop of the driver's own where A is conjugated.
template <class R>
void main_depth_step(const complex_plan<R>& p, const block_pos& blk, complex_of<R>* cb, i32 ldcb) {
  using T = complex_of<R>;
  const i32 ii = blk.ii, jj = blk.jj, k = p.k;
  if (p.fa == kC) {
    for (i32 c = 1; c <= blk.jb; ++c) {
      const T t = p.fb == kN   ? cmul(p.al, *p.B(k, jj + c - 1))
                  : p.fb == kT ? p.b_depth_strip[c - 1]
                               : cmul(p.al, cconj(p.b_depth_strip[c - 1]));
      for (i32 r = 1; r <= blk.ib; ++r) {
        T& x = cb[at(r - 1, c - 1, ldcb)];
        x = cadd(x, cmul(t, p.opA(ii + r - 1, k)));
      }
    }
  } else {
    const T* x = p.fa == kN ? p.a_depth_strip : p.A(ii, k);
    const i32* incx = p.fa == kN ? &kInc1 : p.lda;
    const T* y = p.fb == kN ? p.B(k, jj) : p.b_depth_strip;
    const i32* incy = p.fb == kN ? p.ldb : &kInc1;
    const T* g = p.fb == kN || (p.fb == kC && p.fa == kT) ? p.alpha : &kComplexOne<R>;
    (p.fb == kC ? complex_kernels<R>::gerc : complex_kernels<R>::geru)(&blk.ib, &blk.jb, g, x, incx,
                                                                       y, incy, cb, &ldcb);
  }
}

// ---- The main part in place -------------------------------------------------------------------
//
// On SIMD levels the main part C(1:m_main, 1:n_main) is computed in place, with fewer passes
// over memory than through c_block:
//
//   C(1:m_main, 1:n_main) = beta * C(1:m_main, 1:n_main)    (zeros without reading C when beta
//                                                            is 0; left alone when beta is 1;
//                                                            with beta 0 and k even, the first
//                                                            kernel call starts from +0 instead)
//   C(1:m_main, 1:n_main) += op(A)(1:m_main, k) * op(B)(k, 1:n_main)   (k odd: the depth step,
//                                                            block by block as on c_block)
//   DO jj = 1, n_main, NB         (all columns at once unless B is staged)
//     DO kk = 1, k_main, depth
//       C(1:m_main, jj..) += op(A)(1:m_main, kk..) * op(B)(kk.., jj..)   register-block kernel
//
// alpha goes where the staged path puts it: on B (B not conjugated: staged once per depth block
// for all rows) or on A (B conjugated: staged per block of rows, conjugated in case cc), in a
// panel that may fill the whole work area (NB columns or MB rows as many as it holds at that
// depth). An operand that would be staged times one without conjugation is read in place. The
// depth is KB for COMPLEX(4) and as deep as the kernels take for COMPLEX(8). The block loops
// then do only the odd row and column. The bits are those of the staged path:
// - each sum starts from beta*C(i, j), the product the staging of C forms (a factor of one
//   copies, zero stores zeros), and takes depth step k next, the same update on the same
//   operands as depth_fringe makes on c_block;
// - the operand that carries alpha is the staged one, rounded as staged; the other is a plain
//   copy in the staged path, so reading it in place changes no value;
// - the kernel adds the terms one at a time in increasing depth after that;
// - COMPLEX(8) sums pass from one depth block to the next as doubles in either path, so the
//   blocks may be deeper; COMPLEX(4) sums are rounded to single once per depth block of KB in
//   both.
template <class R>
void in_place_main_part(const complex_plan<R>& p) {
  using T = complex_of<R>;
  // With beta zero and no depth step ahead of the blocks, the first depth block starts every sum
  // from +0 (the value staging C gives) and C is neither scaled nor read.
  const bool from_zero = p.beta_zero && p.kr == 0;
  if (!p.beta_one && !from_zero)
    for (i32 j = 1; j <= p.n_main; ++j)
      for (i32 i = 1; i <= p.m_main; ++i) p.C(i, j) = p.beta_times(p.C(i, j));
  if (p.kr != 0) {
    block_pos blk;
    for (blk.jj = 1; blk.jj <= p.n_main; blk.jj += p.NB) {
      blk.jb = block_len(p.NB, p.n_main, blk.jj);
      for (blk.ii = 1; blk.ii <= p.m_main; blk.ii += p.MB) {
        blk.ib = block_len(p.MB, p.m_main, blk.ii);
        stage_depth_strips(p, blk);
        main_depth_step(p, blk, &p.C(blk.ii, blk.jj), *p.ldc);
      }
    }
  }
  const bool stage_a = p.fb == kC && (p.a_conj || !p.alpha_one);
  const bool stage_b = p.fb != kC && !p.alpha_one;
  // COMPLEX(8) takes the depth in blocks of equal size (even, at most kMaxComplexDepth): a short
  // last block would pay for its loads and stores of C and copies of A over few steps. The sums
  // are the same (each element's terms in order, C kept in double between blocks); COMPLEX(4)
  // rounds per block, so its blocks stay as the table has them.
  const i32 blocks = (p.k_main + fast::kMaxComplexDepth - 1) / fast::kMaxComplexDepth;
  const i32 depth = complex_kernels<R>::single ? p.KB
                    : blocks <= 1              ? fast::kMaxComplexDepth
                                               : ((p.k_main + blocks - 1) / blocks + 1) & ~1;
  // A staged panel may fill the work area: the block loops stage their own buffers afterwards.
  const i32 room = (i32(complex_work_bytes<R> / sizeof(T)) / depth) & ~1;
  const i32 NB = stage_b ? room : p.n_main, MB = stage_a ? room : p.m_main;
  T* const panel = p.a_panel;
  for (i32 jj = 1; jj <= p.n_main; jj += NB) {
    const i32 jb = block_len(NB, p.n_main, jj);
    for (i32 kk = 1; kk <= p.k_main; kk += depth) {
      const i32 kb = block_len(depth, p.k_main, kk);
      const T* bb = p.B(kk, jj);
      i32 ldbb = *p.ldb;
      if (stage_b) {
        ldbb = p.fb == kN ? kb : jb;
        if (p.fb == kN)
          complex_kernels<R>::stage(panel, ldbb, bb, *p.ldb, kb, jb, p.b_factor, 0);
        else
          complex_kernels<R>::stage(panel, ldbb, bb, *p.ldb, jb, kb, p.b_factor, 0);
        bb = panel;
      }
      for (i32 ii = 1; ii <= p.m_main; ii += MB) {
        const i32 ib = block_len(MB, p.m_main, ii);
        const T* aa = p.A(ii, kk);
        i32 ldaa = *p.lda;
        if (stage_a) {
          ldaa = p.fa == kN ? ib : kb;
          if (p.fa == kN)
            complex_kernels<R>::stage(panel, ldaa, aa, *p.lda, ib, kb, p.a_factor, p.a_conj);
          else
            complex_kernels<R>::stage(panel, ldaa, aa, *p.lda, kb, ib, p.a_factor, p.a_conj);
          aa = panel;
        }
        T* const cb = &p.C(ii, jj);
        if (from_zero && kk == 1)
          block_kernel(p.vt, p.slot, ib, jb, kb, aa, ldaa, bb, ldbb, nullptr, 0, cb, *p.ldc);
        else
          block_kernel(p.vt, p.slot, ib, jb, kb, aa, ldaa, bb, ldbb, cb, *p.ldc, nullptr, 0);
      }
    }
  }
}

// ---- Steps of the block loops -----------------------------------------------------------------

template <class R>
void stage_corner(const complex_plan<R>& p) {
  *p.c_corner = p.beta_times(p.C(p.m, p.n));
}

template <class R>
void stage_row_strip(const complex_plan<R>& p, const block_pos& blk) {
  for (i32 c = 1; c <= blk.jb; ++c) p.c_row_strip[c - 1] = p.beta_times(p.C(p.m, blk.jj + c - 1));
}

template <class R>
void stage_c_block(const complex_plan<R>& p, const block_pos& blk) {
  complex_kernels<R>::stage(p.c_block, p.MB, &p.C(blk.ii, blk.jj), *p.ldc, blk.ib, blk.jb, p.beta,
                            0);
}

template <class R>
void stage_col_strip(const complex_plan<R>& p, const block_pos& blk) {
  complex_kernels<R>::stage(p.c_col_strip, p.MB, &p.C(blk.ii, p.n), *p.ldc, blk.ib, 1, p.beta, 0);
}

// Depth step k of a row block, before its depth loop: the update of c_block (unless the main
// part was done in place) and an axpy into the column strip (loops of the driver's own where A
// is conjugated).
template <class R>
void depth_fringe(const complex_plan<R>& p, const block_pos& blk, const strip_flags& f) {
  using T = complex_of<R>;
  const i32 ii = blk.ii, k = p.k;
  stage_depth_strips(p, blk);
  if (!p.in_place) main_depth_step(p, blk, p.c_block, p.MB);
  if (f.col_strip_pending) {
    const T t = p.fa == kN && p.fb == kC ? p.opB(k, p.n) : cmul(p.al, p.opB(k, p.n));
    if (p.fa == kC) {
      for (i32 r = 1; r <= blk.ib; ++r)
        p.c_col_strip[r - 1] = cadd(p.c_col_strip[r - 1], cmul(t, p.opA(ii + r - 1, k)));
    } else {
      complex_kernels<R>::axpy(&blk.ib, &t, p.fa == kN ? p.a_depth_strip : p.A(ii, k),
                               p.fa == kN ? &kInc1 : p.lda, p.c_col_strip, &kInc1);
    }
  }
}

// The column strip's share of a depth block: a matrix-vector product on op(A)'s block at ap
// (leading dimension lda: a_panel, or A in place), or a sum of the driver's own when B is
// conjugated.
template <class R>
void column_strip_share(const complex_plan<R>& p, const block_pos& blk, const complex_of<R>* ap,
                        i32 lda) {
  using T = complex_of<R>;
  const T* const one = &kComplexOne<R>;
  if (p.fb == kC) {
    for (i32 r = 1; r <= blk.ib; ++r) {
      T s = {R(0), R(0)};
      for (i32 q = 1; q <= blk.kb; ++q)
        s = cadd(s, cmul(p.a_pan(ap, lda, r, q), p.opB(blk.kk + q - 1, p.n)));
      p.c_col_strip[r - 1] = cadd(p.c_col_strip[r - 1], s);
    }
    return;
  }
  const T* x = p.B(blk.kk, p.n);
  const i32* incx = p.ldb;
  const T* g = p.alpha;
  if (p.fb == kN) {
    complex_kernels<R>::stage(p.b_col_strip, p.KB, x, *p.ldb, blk.kb, 1, p.alpha, 0);
    x = p.b_col_strip;
    incx = &kInc1;
    g = one;
  }
  if (p.fa == kN)
    complex_kernels<R>::gemv(p.a_letter, &blk.ib, &blk.kb, g, ap, &lda, x, incx, one, p.c_col_strip,
                             &kInc1, 1);
  else
    complex_kernels<R>::gemv(p.a_letter, &blk.kb, &blk.ib, g, ap, &lda, x, incx, one, p.c_col_strip,
                             &kInc1, 1);
}

// The row strip's share of a depth block, on op(B)'s block at bp (leading dimension ldb:
// b_panel, or B in place) with row m of A read in place (A as stored) or staged in a_row_strip;
// then, in the first row block of the first column block, the corner's share: one dot product
// of row m and column n over the depth block.
template <class R>
void row_strip_share(const complex_plan<R>& p, const block_pos& blk, const strip_flags& f,
                     const complex_of<R>* bp, i32 ldb) {
  using T = complex_of<R>;
  const T* const one = &kComplexOne<R>;
  const T* ax = p.A(p.m, blk.kk);
  const i32* incax = p.lda;
  if (p.fa != kN) {
    complex_kernels<R>::stage(p.a_row_strip, p.KB, ax, *p.lda, blk.kb, 1, p.a_factor, p.a_conj);
    ax = p.a_row_strip;
    incax = &kInc1;
  }
  if (p.fb == kC || p.fa == kC) {
    for (i32 c = 1; c <= blk.jb; ++c) {
      T s = {R(0), R(0)};
      for (i32 q = 1; q <= blk.kb; ++q) {
        const T av = p.fa == kN ? *p.A(p.m, blk.kk + q - 1) : p.a_row_strip[q - 1];
        if (p.fb == kC)
          s = cadd(s, cmul(av, cconj(p.b_pan(bp, ldb, q, c))));
        else
          s = cadd(s, cmul(cconj(av), p.b_pan(bp, ldb, q, c)));
      }
      p.c_row_strip[c - 1] =
          cadd(p.c_row_strip[c - 1], p.fa == kN && p.fb == kC ? cmul(p.al, s) : s);
    }
  } else if (p.fb == kN) {
    complex_kernels<R>::gemv("T", &blk.kb, &blk.jb, one, bp, &ldb, ax, incax, one, p.c_row_strip,
                             &kInc1, 1);
  } else {
    complex_kernels<R>::gemv("N", &blk.jb, &blk.kb, one, bp, &ldb, ax, incax, one, p.c_row_strip,
                             &kInc1, 1);
  }
  if (f.col_strip_pending && f.corner_pending) {
    const T* bx = p.fb == kN ? p.b_col_strip : p.B(blk.kk, p.n);
    const i32* incbx = p.fb == kN ? &kInc1 : p.ldb;
    T d;
    if (p.fb == kC)
      complex_kernels<R>::dotc(&d, &blk.kb, bx, incbx, ax, incax);
    else
      (p.fa == kC ? complex_kernels<R>::dotc : complex_kernels<R>::dotu)(&d, &blk.kb, ax, incax, bx,
                                                                         incbx);
    const bool scale = p.fb == kC ? p.fa == kN : p.fb == kT;
    *p.c_corner = cadd(*p.c_corner, scale ? cmul(p.al, d) : d);
  }
}

// One depth block: the panels, the register-block kernel (unless the main part was done in
// place) and the strips' and the corner's shares, which read the same panels.
template <class R>
void depth_block(const complex_plan<R>& p, const block_pos& blk, const strip_flags& f) {
  // With the main part done in place only the strips read the panels, and one no strip reads is
  // not staged. A panel staged times one without conjugation (a plain copy) is read in place
  // instead, in COMPLEX(4) too unless the matrix-vector kernel takes it in its plain form and
  // the matrix does not lie on a multiple of 8 bytes: there its sums are rounded where its column
  // blocks end, and those are narrower off that boundary (every panel lies on it). Its other
  // forms and the driver's own loops take each sum whole wherever the matrix lies.
  const bool single = complex_kernels<R>::single;
  const bool a_copy = (p.fb != kC || (p.alpha_one && !p.a_conj)) &&
                      (!single || p.fb == kC || p.fa != kN || aligned(p.a, 8));
  const bool b_copy =
      (p.fb == kC || p.alpha_one) && (!single || p.fa == kC || p.fb != kT || aligned(p.b, 8));
  const bool stage_a = !p.in_place || (f.col_strip_pending && !a_copy);
  const bool stage_b = !p.in_place || (f.row_strip_pending && !b_copy);
  if (stage_a) {
    if (p.fa == kN)
      complex_kernels<R>::stage(p.a_panel, p.MB, p.A(blk.ii, blk.kk), *p.lda, blk.ib, blk.kb,
                                p.a_factor, p.a_conj);
    else
      complex_kernels<R>::stage(p.a_panel, p.KB, p.A(blk.ii, blk.kk), *p.lda, blk.kb, blk.ib,
                                p.a_factor, p.a_conj);
  }
  if (stage_b) {
    if (p.fb == kN)
      complex_kernels<R>::stage(p.b_panel, p.KB, p.B(blk.kk, blk.jj), *p.ldb, blk.kb, blk.jb,
                                p.b_factor, 0);
    else
      complex_kernels<R>::stage(p.b_panel, p.NB, p.B(blk.kk, blk.jj), *p.ldb, blk.jb, blk.kb,
                                p.b_factor, 0);
  }
  const complex_of<R>* ap = stage_a ? p.a_panel : p.A(blk.ii, blk.kk);
  const complex_of<R>* bp = stage_b ? p.b_panel : p.B(blk.kk, blk.jj);
  const i32 lda = stage_a ? p.lda_panel : *p.lda, ldb = stage_b ? p.ldb_panel : *p.ldb;
  if (!p.in_place)
    block_kernel(p.vt, p.slot, blk.ib, blk.jb, blk.kb, ap, lda, bp, ldb, p.c_block, p.MB,
                 &p.C(blk.ii, blk.jj), blk.kk + blk.kb - 1 >= p.k_main ? *p.ldc : 0);
  if (f.col_strip_pending) column_strip_share(p, blk, ap, lda);
  if (f.row_strip_pending) row_strip_share(p, blk, f, bp, ldb);
}

// After a row block's depth loop: the column strip's piece goes back to C; in the first row
// block of a column block the corner and the row strip take depth step k last and go back.
template <class R>
void finish_row_block(const complex_plan<R>& p, const block_pos& blk, strip_flags& f) {
  using T = complex_of<R>;
  const i32 m = p.m, n = p.n, k = p.k;
  if (f.col_strip_pending)
    complex_kernels<R>::back(&p.C(blk.ii, n), *p.ldc, p.c_col_strip, p.MB, blk.ib, 1);
  if (!f.row_strip_pending) return;
  const T amk = p.kr == 1 ? p.opA(m, k) : T{};
  if (f.col_strip_pending && f.corner_pending) {
    if (p.kr == 1)
      *p.c_corner = cadd(*p.c_corner, p.fb == kC ? cmul(cmul(p.al, amk), p.opB(k, n))
                                                 : cmul(amk, cmul(p.al, p.opB(k, n))));
    p.C(m, n) = *p.c_corner;
    f.corner_pending = 0;
  }
  if (p.kr == 1) {
    if (p.fb == kC) {
      const T t = cmul(p.al, amk);
      for (i32 c = 1; c <= blk.jb; ++c)
        p.c_row_strip[c - 1] = cadd(p.c_row_strip[c - 1], cmul(t, cconj(p.b_depth_strip[c - 1])));
    } else if (p.fb == kT) {
      const T t = amk;
      complex_kernels<R>::axpy(&blk.jb, &t, p.b_depth_strip, &kInc1, p.c_row_strip, &kInc1);
    } else {
      const T t = cmul(p.al, amk);
      complex_kernels<R>::axpy(&blk.jb, &t, p.B(k, blk.jj), p.ldb, p.c_row_strip, &kInc1);
    }
  }
  complex_kernels<R>::back(&p.C(m, blk.jj), *p.ldc, p.c_row_strip, 1, 1, blk.jb);
  f.row_strip_pending = 0;
}

// ---- Paths without blocks ---------------------------------------------------------------------

// m or n zero, or nothing to multiply: C is left alone (alpha or k zero with beta one), or,
// with alpha zero, zeroed without being read (beta zero) or scaled column by column. True when
// C is done.
template <class R>
bool complex_nothing_to_multiply(const complex_call<R>& q, const i32* pm, const i32* pn,
                                 const i32* pk) {
  const i32 m = *pm, n = *pn;
  if (m == 0 || n == 0) return true;
  const bool alpha_zero = cplx::is_zero(q.al);
  if ((alpha_zero || *pk == 0) && q.beta_one) return true;
  if (!alpha_zero) return false;
  for (i32 j = 1; j <= n; ++j) {
    if (q.beta_zero) {
      for (i32 i = 1; i <= m; ++i) q.C(i, j) = {R(0), R(0)};
    } else {
      complex_kernels<R>::scal(pm, q.beta, &q.C(1, j), &kInc1);
    }
  }
  return true;
}

// A dimension below 2: columns in order. A as stored: beta*C, then t = alpha*op(B)(l, j)
// (skipped when zero) times A(i, l) added term by term; otherwise each element alpha*s +
// beta*C with s the sum of op(A)(i, l)*op(B)(l, j) from zero.
template <class R>
void complex_small_problem(const complex_call<R>& q, i32 m, i32 n, i32 k) {
  using T = complex_of<R>;
  for (i32 j = 1; j <= n; ++j) {
    if (q.fa == kN) {
      for (i32 i = 1; i <= m; ++i) {
        if (q.beta_zero)
          q.C(i, j) = {R(0), R(0)};
        else if (!q.beta_one)
          q.C(i, j) = cmul(q.be, q.C(i, j));
      }
      for (i32 l = 1; l <= k; ++l) {
        const T bv = q.opB(l, j);
        if (cplx::is_zero(bv)) continue;
        const T t = cmul(q.al, bv);
        for (i32 i = 1; i <= m; ++i) q.C(i, j) = cadd(q.C(i, j), cmul(t, *q.A(i, l)));
      }
    } else {
      for (i32 i = 1; i <= m; ++i) {
        T s = {R(0), R(0)};
        for (i32 l = 1; l <= k; ++l) s = cadd(s, cmul(q.opA(i, l), q.opB(l, j)));
        q.C(i, j) = q.beta_zero ? cmul(q.al, s) : cadd(cmul(q.al, s), cmul(q.be, q.C(i, j)));
      }
    }
  }
}

// ---- The driver -------------------------------------------------------------------------------

template <class R>
void complex_driver(isa::level level, const char* transa, const char* transb, const i32* pm,
                    const i32* pn, const i32* pk, const complex_of<R>* alpha,
                    const complex_of<R>* a, const i32* lda, const complex_of<R>* b, const i32* ldb,
                    const complex_of<R>* beta, complex_of<R>* c, const i32* ldc) {
  auto form = [](char x) { return x == 'N' || x == 'n' ? kN : x == 'T' || x == 't' ? kT : kC; };
  complex_call<R> q;
  static_cast<gemm_args<complex_of<R>>&>(q) = {alpha, beta, a, b, c, lda, ldb, ldc};
  q.fa = form(transa[0]);
  q.fb = form(transb[0]);
  q.al = *alpha;
  q.be = *beta;
  q.beta_zero = cplx::is_zero(q.be);
  q.beta_one = cplx::is_one(q.be);
  q.alpha_one = cplx::is_one(q.al);
  if (complex_nothing_to_multiply(q, pm, pn, pk)) return;
  const i32 m = *pm, n = *pn, k = *pk;
  if (m < 2 || n < 2 || k < 2) {
    complex_small_problem(q, m, n, k);
    return;
  }
  work_area<complex_work_bytes<R>> work;
  const complex_plan<R> p = plan_complex(level, q, m, n, k, work.bytes);
  if (p.in_place) {
    in_place_main_part(p);
    if (p.mr == 0 && p.nr == 0) return;
  }
  walk_blocks(p);
}

}  // namespace yla::blocked
