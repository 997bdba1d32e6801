// The SIMD register-block kernels, written once over a vector type (AVX2 or AVX-512).
//
// SIMD register-block kernels, written once over a vector type V (AVX2 or AVX-512 doubles) and
// compiled in one file per instruction set. They compute exactly what the scalar kernels of
// scalar_blocks.hpp compute, bit for bit:
//
// - Vectors run across independent result elements (rows of a tile); the depth p is walked
//   one step at a time in increasing order, and every element's sum starts from its c_in value.
// - REAL(8) and COMPLEX(8): a rounded multiply, then a rounded add, never fused.
// - REAL(4) and COMPLEX(4): the operands are widened to double (exact), so a product is exact
//   and a fused multiply-add rounds exactly once, as the separate add of the exact product does.
//
// Layout (real): the rows go in strips of MR, the strips in blocks. The kernel copies a block's
// strips of op(A)(i0.., 0..k-1) into an aligned buffer, widened to double, MR values a depth
// step, rows past m set to zero (those rows are computed and never stored): the in-place path's
// buffer holds a block of rows in the second-level cache, the staged path's one strip on the
// kernel's own stack. Then every column tile of NR columns runs the whole depth over each strip
// of the block in turn, its part of B staying in the first-level cache, the MR by NR sums in
// registers, one broadcast per element of B. The staged path's columns go in groups whose part
// of B stays in the second-level cache while the strips pass over it. The next block of A, the
// next tile of C and the next column tile's part of B are prefetched.
// Layout (complex): for each strip of MR rows the kernel copies op(A)(i0.., 0..k-1) into a small
// aligned buffer on its own stack (the real parts, then the imaginary parts, of each depth
// step), rows past m set to zero, and every column tile runs the whole depth against it, B read
// in place (COMPLEX(8)) or from a copy of a group of its columns widened to double (COMPLEX(4)).
// No element outside the blocks is read or written (a prefetch may name a line past them; it
// reads nothing).
#pragma once

#include <type_traits>

#include "kernels/blocked/scalar_blocks.hpp"
#include "kernels/blocked/direct_gemm.hpp"
#include "kernels/blocked/simd_tables.hpp"

namespace yla::blocked::fast {

// Columns per group: as many whole tiles as keep about kColumnGroupBytes of B (k deep) in the
// second-level cache.
inline i32 column_group(i32 k, std::size_t elem, int nr) {
  const i32 cols = i32(kColumnGroupBytes / (std::size_t(k) * elem));
  return cols < nr ? nr : cols - cols % nr;
}

// The COMPLEX(8) loads and stores of the first cnt elements of a column, split into real and
// imaginary parts, for a vector type V that derives from complex_parts<V>: 2 cnt doubles by V's
// own load_part and store_part, then V's split and join.
template <class V>
struct complex_parts {
  template <class Vec>
  static void load_part(const complex_of<double>* p, int cnt, Vec& re, Vec& im) {
    const double* d = &p->re;
    const int n = 2 * cnt;
    const Vec lo = V::load_part(d, n < V::W ? n : V::W);
    const Vec hi = n > V::W ? V::load_part(d + V::W, n - V::W) : V::zero();
    V::split(lo, hi, re, im);
  }
  template <class Vec>
  static void store_part(complex_of<double>* p, int cnt, Vec re, Vec im) {
    Vec lo, hi;
    V::join(re, im, lo, hi);
    double* d = &p->re;
    const int n = 2 * cnt;
    V::store_part(d, n < V::W ? n : V::W, lo);
    if (n > V::W) V::store_part(d + V::W, n - V::W, hi);
  }
};

// Asks for the cache lines of `count` consecutive elements from x (they may lie anywhere).
// Always inlined: a copy of its own has no effect the compiler can see, and its calls are dropped.
template <class T>
[[gnu::always_inline]] inline void prefetch_run(const T* x, i32 count) {
  const char* p = reinterpret_cast<const char*>(x);
  const ptrdiff bytes = ptrdiff(count) * ptrdiff(sizeof(T));
  for (ptrdiff o = 0; o < bytes; o += 64) __builtin_prefetch(p + o);
  __builtin_prefetch(p + bytes - 1);
}

// The next strip of op(A), asked for a slice of the depth at a time: tile t of `tiles` asks for
// depth steps [k*t/tiles, k*(t+1)/tiles), so that the requests are spread over the strip.
template <class T>
struct next_strip {
  const T* x;
  i32 ld;
  bool trans;
  i32 r0, rows, k;
  // Always inlined: a body of prefetches alone reads and writes nothing the compiler can see, and
  // a call to it left out of line would be dropped as having no effect.
  [[gnu::always_inline]] void slice(i32 t, i32 tiles) const {
    if (rows <= 0 || tiles <= 0) return;
    const i32 p0 = i32(ptrdiff(k) * t / tiles), p1 = i32(ptrdiff(k) * (t + 1) / tiles);
    if (p1 == p0) return;  // a shallow strip over many tiles: most tiles have no step to ask for
    if (trans)
      for (i32 r = 0; r < rows; ++r) prefetch_run(x + at(p0, r0 + r, ld), p1 - p0);
    else
      for (i32 p = p0; p < p1; ++p) prefetch_run(x + at(r0, p, ld), rows);
  }
};

// *x, widened to double, in every lane (a single-precision element by the widening broadcast,
// which reads it straight from memory and leaves no scalar in a register).
template <class V, class T>
inline typename V::vec bcast_one(const T* x) {
  if constexpr (sizeof(T) == 4)
    return V::set1(x);
  else
    return V::set1(*x);
}

// Where a tile of NW columns starting at column j0 finds op(B)(p, j0 + j): in place in B (as
// stored or transposed, element type T), or in a copy packed by the driver, widened to double,
// tile by tile with each tile's NW values of a depth step together (pack_b in scalar_blocks.hpp).
// bcast<V>(p, j) is that value, widened to double, in every lane (a single-precision element
// by the widening broadcast, which reads it straight from memory).
template <class T, bool TB>
struct b_in_place {
  using elem = T;
  template <int NW>
  struct tile {
    const T* col[NW];
    ptrdiff ld;
    tile(const T* b, i32 ldb, i32 j0, i32) : ld(ldb) {
      for (int j = 0; j < NW; ++j) col[j] = TB ? b + j0 + j : b + at(0, j0 + j, ldb);
    }
    // Asks for slice `part` of `parts` of this tile's values, k depth steps: the tile's columns
    // of op(B) are the rows of a strip of op(B) transposed (see next_strip).
    void prefetch(i32 k, i32 part, i32 parts) const {
      next_strip<T>{col[0], i32(ld), !TB, 0, NW, k}.slice(part, parts);
    }
    template <class V>
    typename V::vec bcast(i32 p, int j) const {
      return bcast_one<V>(col[j] + (TB ? ptrdiff(p) * ld : p));
    }
  };
};
struct b_packed {
  using elem = double;
  template <int NW>
  struct tile {
    const double* base;
    tile(const double* b, i32, i32 j0, i32 k) : base(b + ptrdiff(j0) * k) {}
    void prefetch(i32 k, i32 part, i32 parts) const {
      const ptrdiff len = ptrdiff(k) * NW;
      const ptrdiff q0 = len * part / parts, q1 = len * (part + 1) / parts;
      prefetch_run(base + q0, i32(q1 - q0));
    }
    template <class V>
    typename V::vec bcast(i32 p, int j) const {
      return V::set1(base[ptrdiff(p) * NW + j]);
    }
  };
};

// How many of the vectors of A a full REAL(8) tile multiplies straight from the strip copy, the
// load folded into the multiply (V::mul_mem), rather than holding them in registers: the level's
// kRealFoldedV, none where it has no such member.
template <class V>
constexpr int real_folded_vectors() {
  if constexpr (requires { V::kRealFoldedV; })
    return V::kRealFoldedV;
  else
    return 0;
}
template <class V>
inline typename V::vec mul_from(typename V::vec b, const double* p) {
  if constexpr (requires { V::mul_mem(b, p); })
    return V::mul_mem(b, p);
  else
    return V::mul(V::load(p), b);
}

// One tile of MR rows by NW columns, k depth steps from the strip copy at ap. B is b's tile
// throughout, or, with bf given (REAL(8) with B read where it lies), bf's tile for the first kf
// steps and b's for the k - kf after them.
template <class V, class T, class S, int NV, int NW>
inline void real_tile(const double* ap, i32 k, const typename S::elem* b, i32 ldb, i32 j0,
                      const T* c_in, i32 ldc_in, T* c_out, i32 ldc_out, i32 i0, i32 mr,
                      const T* c_next, i32 kf, const typename S::elem* bf) {
  using vec = typename V::vec;
  constexpr int W = V::W;
  constexpr int MR = V::kRealMRV * W;
  // The vectors of A a REAL(8) step multiplies straight from the strip copy (the last F of them).
  constexpr int F = sizeof(T) == 8 && NV == V::kRealMRV ? real_folded_vectors<V>() : 0;
  vec acc[NV][NW];
  // Without c_in every sum starts from +0.
#pragma GCC unroll 8
  for (int j = 0; j < NW; ++j)
#pragma GCC unroll 4
    for (int v = 0; v < NV; ++v) {
      const int cnt = mr - v * W < W ? mr - v * W : W;
      acc[v][j] = c_in ? V::load_part(c_in + at(i0 + v * W, j0 + j, ldc_in), cnt) : V::zero();
    }
  if (c_next)
    for (int j = 0; j < NW; ++j) prefetch_run(c_next + at(0, j, ldc_in), MR);
  // The steps of one tile of B, in increasing depth.
  const auto steps = [&](const typename S::template tile<NW>& bt, i32 count)
      __attribute__((always_inline)) {
    // Two depth steps a turn: the loop's own instructions take a part of the front end that the
    // AVX2 tiles (24 arithmetic instructions a step) miss.
#pragma GCC unroll 2
    for (i32 p = 0; p < count; ++p, ap += MR) {
      vec av[NV];
#pragma GCC unroll 4
      for (int v = 0; v < NV - F; ++v) av[v] = V::load(ap + v * W);
#pragma GCC unroll 8
      for (int j = 0; j < NW; ++j) {
        const vec bv = bt.template bcast<V>(p, j);
#pragma GCC unroll 4
        for (int v = 0; v < NV; ++v) {
          if constexpr (sizeof(T) == 4)
            acc[v][j] = V::fmadd(av[v], bv, acc[v][j]);  // exact product: one rounding
          else if (v >= NV - F)
            acc[v][j] = V::add(acc[v][j], mul_from<V>(bv, ap + v * W));
          else
            acc[v][j] = V::add(acc[v][j], V::mul(av[v], bv));
        }
      }
    }
  };
  if constexpr (sizeof(T) == 8 && !std::is_same_v<S, b_packed>) {
    if (bf != nullptr) {
      steps(typename S::template tile<NW>(bf, ldb, j0, kf), kf);
      k -= kf;
    }
  }
  steps(typename S::template tile<NW>(b, ldb, j0, k), k);
#pragma GCC unroll 8
  for (int j = 0; j < NW; ++j)
#pragma GCC unroll 4
    for (int v = 0; v < NV; ++v) {
      const int cnt = mr - v * W < W ? mr - v * W : W;
      V::store_part(c_out + at(i0 + v * W, j0 + j, ldc_out), cnt, acc[v][j]);
    }
}

// The strips of rows i0.. of a block, copied: `strips` of them, the last one mr_last rows.
struct row_block {
  i32 i0, strips, mr_last;
};

// Copies op(A)(rows of rb, 0..kf+k-1) into the strips' copies at ap, one after another, kf + k
// deep each: the kf depth steps from af, then the k from a; widened, MR values a depth step, the
// rows past the block to the end of their vector zero (the tiles read no vector past them).
// A transposed goes a strip at a time, row r of a strip being a run of A's column i0+r
// (copy_transposed, direct_gemm.hpp). A as stored goes a depth step at a time, down its column
// across every strip: the block's rows are one run of A, which the hardware streams, where a
// strip at a time would take one line from each of kf + k columns.
template <class V, class T>
inline void copy_block(double* ap, const T* af, i32 kf, const T* a, i32 k, i32 lda, bool ta,
                       const row_block& rb) {
  constexpr int W = V::W;
  constexpr int MR = V::kRealMRV * W;
  const i32 kt = kf + k;
  if (ta) {
    for (i32 s = 0; s < rb.strips; ++s) {
      double* const d = ap + ptrdiff(s) * MR * kt;
      const i32 i0 = rb.i0 + s * MR, mr = s + 1 < rb.strips ? MR : rb.mr_last;
      direct::copy_transposed<V, MR>(af + at(0, i0, lda), lda, mr, kf, d);
      direct::copy_transposed<V, MR>(a + at(0, i0, lda), lda, mr, k, d + ptrdiff(kf) * MR);
    }
    return;
  }
  for (i32 p = 0; p < kt; ++p) {
    const T* src = p < kf ? af + at(rb.i0, p, lda) : a + at(rb.i0, p - kf, lda);
    double* d = ap + ptrdiff(p) * MR;
    for (i32 s = 0; s + 1 < rb.strips; ++s, src += MR, d += ptrdiff(MR) * kt)
      for (int v = 0; v < V::kRealMRV; ++v) V::store(d + v * W, V::load_part(src + v * W, W));
    for (int v = 0; v < V::kRealMRV; ++v) {
      const int cnt = rb.mr_last - v * W < W ? rb.mr_last - v * W : W;
      V::store(d + v * W, cnt > 0 ? V::load_part(src + v * W, cnt) : V::zero());
    }
  }
}

// One column tile of NW columns from j0 over every strip of a block of rows, the strips' copies
// kt deep one after another in ap. Each tile asks for the C tile after it (the next strip's, or
// the next column tile's first), and the tile column for its slice of the next block of A.
template <class V, class T, class S, int NW>
inline void real_tile_column(const double* ap, i32 kt, const typename S::elem* b, i32 ldb, i32 j0,
                             const T* c_in, i32 ldc_in, T* c_out, i32 ldc_out, const row_block& rb,
                             i32 cols_after, i32 kf, const typename S::elem* bf) {
  constexpr int W = V::W;
  constexpr int MR = V::kRealMRV * W;
  // The next tile's part of B, a slice a strip, where NW columns follow (cols_after of them).
  const typename S::template tile<NW> next_b(b, ldb, cols_after >= NW ? j0 + NW : j0, kt);
  for (i32 s = 0; s < rb.strips; ++s, ap += ptrdiff(MR) * kt) {
    const i32 i0 = rb.i0 + s * MR;
    const i32 mr = s + 1 < rb.strips ? MR : rb.mr_last;
    const T* next = nullptr;
    if (c_in)
      next = s + 1 < rb.strips ? c_in + at(i0 + MR, j0, ldc_in)
             : cols_after > 0  ? c_in + at(rb.i0, j0 + NW, ldc_in)
                               : nullptr;
    if (cols_after >= NW) next_b.prefetch(kt, s, rb.strips);
    const int nv = (mr + W - 1) / W;
    if constexpr (V::kRealMRV >= 3)
      if (nv == 3) {
        real_tile<V, T, S, 3, NW>(ap, kt, b, ldb, j0, c_in, ldc_in, c_out, ldc_out, i0, mr, next,
                                  kf, bf);
        continue;
      }
    if (nv == 2)
      real_tile<V, T, S, 2, NW>(ap, kt, b, ldb, j0, c_in, ldc_in, c_out, ldc_out, i0, mr, next, kf,
                                bf);
    else
      real_tile<V, T, S, 1, NW>(ap, kt, b, ldb, j0, c_in, ldc_in, c_out, ldc_out, i0, mr, next, kf,
                                bf);
  }
}

// The walk of both kinds' column kernels: the m rows in blocks of `block` rows (strips of MR);
// each block's strips copied (copy(rb)), then its column tiles, NR columns wide, one Mid wide
// where NR > Mid, then one column at a time, each over every strip of the block
// (tile.template operator()<NW>(rb, j0, cols_after), cols_after columns following it). The next
// block's rows of A (a, lda, transposed: ta, k deep) are asked for a slice per tile on the way.
template <int MR, int NR, int Mid, class T, class Copy, class Tile>
[[gnu::always_inline]] inline void walk_row_blocks(i32 m, i32 n, i32 block, const T* a, i32 lda,
                                                   bool ta, i32 k, Copy&& copy, Tile&& tile) {
  for (i32 ib = 0; ib < m; ib += block) {
    const i32 rows = m - ib < block ? m - ib : block;
    const row_block rb{ib, (rows + MR - 1) / MR, rows - (rows - 1) / MR * MR};
    copy(rb);
    const i32 next_rows = m - ib - rows < block ? m - ib - rows : block;
    const next_strip<T> next{a, lda, ta, ib + rows, next_rows, k};
    const i32 tiles = n / NR;
    i32 j0 = 0;
    for (i32 t = 0; j0 + NR <= n; j0 += NR, ++t) {
      next.slice(t, tiles);
      tile.template operator()<NR>(rb, j0, n - j0 - NR);
    }
    if (tiles == 0) next.slice(0, 1);
    if constexpr (NR > Mid)
      if (j0 + Mid <= n) {
        tile.template operator()<Mid>(rb, j0, n - j0 - Mid);
        j0 += Mid;
      }
    for (; j0 < n; ++j0) tile.template operator()<1>(rb, j0, n - j0 - 1);
  }
}

// The first kf depth steps are op(A)(:, 0..kf-1) at af (same lda and orientation), the next k
// those of a; b holds kf + k steps, or, with bf given (REAL(8) with B read where it lies), bf
// the first kf and b the next k. kf + k is at most kMaxDepth. The rows go in blocks of as many
// strips as the buffer ap (ap_len doubles, at least one strip kMaxDepth deep) holds: a block's
// strips are copied into it, then each column tile (its part of B in the first-level cache) runs
// every strip of the block (in the second-level cache) before the next tile; the next block's
// rows of A are asked for a slice at a time on the way.
template <class V, class T, class S>
void real_columns(i32 m, i32 n, i32 kf, const T* af, i32 k, const T* a, i32 lda, bool ta,
                  const typename S::elem* b, const typename S::elem* bf, i32 ldb, T* c_in,
                  i32 ldc_in, T* c_out, i32 ldc_out, double* ap, i32 ap_len) {
  constexpr int MR = V::kRealMRV * V::W;
  constexpr int NR = V::kRealNR;
  const i32 kt = kf + k;
  const i32 per_block = i32(ap_len / (ptrdiff(MR) * kt));
  walk_row_blocks<MR, NR, 4>(
      m, n, per_block * MR, a, lda, ta, k,
      [&](const row_block& rb) { copy_block<V>(ap, af, kf, a, k, lda, ta, rb); },
      [&]<int NW>(const row_block& rb, i32 j0, i32 cols_after) {
        real_tile_column<V, T, S, NW>(ap, kt, b, ldb, j0, c_in, ldc_in, c_out, ldc_out, rb,
                                      cols_after, kf, bf);
      });
}

// c_out := c_in + op(A).op(B) for REAL(8) or REAL(4) blocks; ta and tb say whether A and B are
// stored transposed. k is at most kMaxDepth. The columns go in groups whose B stays in the
// second-level cache while every strip of rows passes over it, one strip at a time.
template <class V, class T>
void block_real(i32 m, i32 n, i32 k, const T* a, i32 lda, bool ta, const T* b, i32 ldb, bool tb,
                T* c_in, i32 ldc_in, T* c_out, i32 ldc_out) {
  if (m <= 0 || n <= 0 || k <= 0) return;
  constexpr i32 MR = V::kRealMRV * V::W;
  alignas(64) double ap[MR * kMaxDepth];
  const i32 NC = column_group(k, sizeof(T), V::kRealNR);
  if (ldc_out <= 0) {
    c_out = c_in;
    ldc_out = ldc_in;
  }
  for (i32 jc = 0; jc < n; jc += NC) {
    const i32 nc = n - jc < NC ? n - jc : NC;
    if (tb)
      real_columns<V, T, b_in_place<T, true>>(m, nc, 0, a, k, a, lda, ta, b + jc, nullptr, ldb,
                                              c_in + at(0, jc, ldc_in), ldc_in,
                                              c_out + at(0, jc, ldc_out), ldc_out, ap, MR * k);
    else
      real_columns<V, T, b_in_place<T, false>>(m, nc, 0, a, k, a, lda, ta, b + at(0, jc, ldb),
                                               nullptr, ldb, c_in + at(0, jc, ldc_in), ldc_in,
                                               c_out + at(0, jc, ldc_out), ldc_out, ap, MR * k);
  }
}

// c := c + op(A).op(B) for REAL(8) or REAL(4), in place, with B (kf + k by n) packed by pack_b
// at bp, its first kf depth steps met by op(A)(:, 0..kf-1) at af and the next k by op(A) at a
// (same lda), or with bp null B read where it lies (stored as is, leading dimension ldb): the kf
// steps at bf (REAL(8) only; kf 0 for REAL(4)) and the k at b; with from_zero, the sums start
// from +0 and c is never read. ap (ap_len doubles) takes the copies of a block of rows of A.
template <class V, class T>
void block_real_packed(i32 m, i32 n, i32 kf, const T* af, i32 k, const T* a, i32 lda, bool ta,
                       const double* bp, const T* b, const T* bf, i32 ldb, T* c, i32 ldc,
                       bool from_zero, double* ap, i32 ap_len) {
  if (m <= 0 || n <= 0 || kf + k <= 0) return;
  T* const c_in = from_zero ? nullptr : c;
  if (bp != nullptr)
    real_columns<V, T, b_packed>(m, n, kf, af, k, a, lda, ta, bp, nullptr, 0, c_in, ldc, c, ldc, ap,
                                 ap_len);
  else
    real_columns<V, T, b_in_place<T, false>>(m, n, kf, af, k, a, lda, ta, b, kf != 0 ? bf : nullptr,
                                             ldb, c_in, ldc, c, ldc, ap, ap_len);
}

// ---- Complex ---------------------------------------------------------------------------------

// The two parts of one term ar.br -+ ai.bi and ai.br +- ar.bi in the member's form (FA or FB
// equal to kC conjugates that operand), each product and sum rounded as the scalar kernel does.
template <class V, bool Exact, int FA, int FB>
inline void term(typename V::vec ar, typename V::vec ai, typename V::vec br, typename V::vec bi,
                 typename V::vec& tr, typename V::vec& ti) {
  if constexpr (Exact) {
    // Products of widened single-precision parts are exact: a fused form rounds once, as the
    // sum of the two rounded (exact) products does.
    if constexpr (FA == kC) {
      tr = V::fmadd(ar, br, V::mul(ai, bi));
      ti = V::fmsub(ar, bi, V::mul(ai, br));
    } else if constexpr (FB == kC) {
      tr = V::fmadd(ar, br, V::mul(ai, bi));
      ti = V::fmsub(ai, br, V::mul(ar, bi));
    } else {
      tr = V::fmsub(ar, br, V::mul(ai, bi));
      ti = V::fmadd(ai, br, V::mul(ar, bi));
    }
  } else {
    if constexpr (FA == kC) {
      tr = V::add(V::mul(ar, br), V::mul(ai, bi));
      ti = V::sub(V::mul(ar, bi), V::mul(ai, br));
    } else if constexpr (FB == kC) {
      tr = V::add(V::mul(ar, br), V::mul(ai, bi));
      ti = V::sub(V::mul(ai, br), V::mul(ar, bi));
    } else {
      tr = V::sub(V::mul(ar, br), V::mul(ai, bi));
      ti = V::add(V::mul(ai, br), V::mul(ar, bi));
    }
  }
}

// B is read along its rows (stored transposed) where FB is not kN and b_rows says so, otherwise
// down its columns (stored as is, or a copy of B stored transposed as stored would hold it).
template <class V, class R, int FA, int FB, int NV, int NW>
inline void complex_tile(const double* ap, i32 k, const c16* b, i32 ldb, bool b_rows, i32 j0,
                         const complex_of<R>* c_in, i32 ldc_in, complex_of<R>* c_out, i32 ldc_out,
                         i32 i0, i32 mr, const complex_of<R>* c_next, bool whole_next) {
  using vec = typename V::vec;
  constexpr int W = V::W;
  constexpr int MR = V::kComplexMRV * W;
  vec sr[NV][NW], si[NV][NW];
  // Without c_in every sum starts from +0.
#pragma GCC unroll 4
  for (int j = 0; j < NW; ++j)
#pragma GCC unroll 4
    for (int v = 0; v < NV; ++v) {
      const int cnt = mr - v * W < W ? mr - v * W : W;
      if (c_in) {
        V::load_part(c_in + at(i0 + v * W, j0 + j, ldc_in), cnt, sr[v][j], si[v][j]);
      } else {
        sr[v][j] = V::zero();
        si[v][j] = V::zero();
      }
    }
  // The C tile that comes next (c_in's, or c_out's without c_in), where there is one.
  const i32 ldc_next = c_in ? ldc_in : ldc_out;
  if (c_next)
    for (int j = 0; j < NW; ++j) prefetch_run(c_next + at(0, j, ldc_next), MR);
  // B's steps along the depth and across the columns.
  const bool tb = FB != kN && b_rows;
  const ptrdiff step_p = tb ? ldb : 1, step_j = tb ? 1 : ldb;
  const c16* bcol[NW];
  for (int j = 0; j < NW; ++j) bcol[j] = b + (j0 + j) * step_j;
  // The AVX2 tiles of A and B as stored ask for the next tile's part of B (its NW columns, where
  // whole_next says they are there), this step's element of each column in each step; where A
  // is copied transposed, B read along its rows or the tiles are wider, that measures slower.
  constexpr bool ask_next = V::W == 4 && FA == kN && FB == kN;
  const c16* const nb = ask_next && whole_next ? b + at(0, j0 + NW, ldb) : nullptr;
  // Depth step p, its copy of the strip at as.
  const auto step = [&](i32 p, const double* as) __attribute__((always_inline)) {
    vec ar[NV], ai[NV];
#pragma GCC unroll 4
    for (int v = 0; v < NV; ++v) {
      ar[v] = V::load(as + v * W);
      ai[v] = V::load(as + MR + v * W);
    }
    const ptrdiff bo = ptrdiff(p) * step_p;
#pragma GCC unroll 4
    for (int j = 0; j < NW; ++j) {
      const vec br = V::set1(bcol[j][bo].re), bi = V::set1(bcol[j][bo].im);
#pragma GCC unroll 4
      for (int v = 0; v < NV; ++v) {
        vec xr, xi;
        term<V, sizeof(R) == 4, FA, FB>(ar[v], ai[v], br, bi, xr, xi);
        sr[v][j] = V::add(sr[v][j], xr);
        si[v][j] = V::add(si[v][j], xi);
      }
    }
  };
  i32 p = 0;
  // Four steps (a cache line of each column of B) a turn where the next tile's part of B is asked
  // for, one line of each of its columns a turn.
  if (ask_next && nb != nullptr) {
    for (; p + 4 <= k; p += 4, ap += 8 * MR) {
      for (int j = 0; j < NW; ++j) __builtin_prefetch(nb + at(p, j, ldb));
#pragma GCC unroll 4
      for (int q = 0; q < 4; ++q) {
        step(p + q, ap + 2 * MR * q);
        // The sums in registers after each step: left alone, the compiler hoists the four steps'
        // loads of B ahead of their products and spills the sums.
#pragma GCC unroll 4
        for (int j = 0; j < NW; ++j)
#pragma GCC unroll 4
          for (int v = 0; v < NV; ++v) __asm__("" : "+x"(sr[v][j]), "+x"(si[v][j]));
      }
    }
  }
  // Two depth steps a turn: the loop's own instructions take a part of the front end that the
  // AVX2 tiles (32 arithmetic instructions a step) miss.
#pragma GCC unroll 2
  for (; p < k; ++p, ap += 2 * MR) step(p, ap);
#pragma GCC unroll 4
  for (int j = 0; j < NW; ++j)
#pragma GCC unroll 4
    for (int v = 0; v < NV; ++v) {
      const int cnt = mr - v * W < W ? mr - v * W : W;
      V::store_part(c_out + at(i0 + v * W, j0 + j, ldc_out), cnt, sr[v][j], si[v][j]);
    }
}

// One column tile of NW columns from j0 over every strip of a block of rows (rb), the strips'
// copies 2*MR*k doubles apart from ap. Each tile asks for the C tile after it (the next strip's,
// or the next column tile's first), and the last strip's for the next tile's part of B (its
// columns, where whole_next says they are there), which follows once the block's strips have
// passed over this one's.
template <class V, class R, int FA, int FB, int NW>
inline void complex_tile_column(const double* ap, i32 k, const c16* b, i32 ldb, bool b_rows, i32 j0,
                                const complex_of<R>* c_in, i32 ldc_in, complex_of<R>* c_out,
                                i32 ldc_out, const row_block& rb, i32 cols_after, bool whole_next) {
  constexpr int W = V::W;
  constexpr int MR = V::kComplexMRV * W;
  const complex_of<R>* const cb = c_in ? c_in : c_out;
  const i32 ldc = c_in ? ldc_in : ldc_out;
  for (i32 s = 0; s < rb.strips; ++s, ap += ptrdiff(2 * MR) * k) {
    const i32 i0 = rb.i0 + s * MR;
    const i32 mr = s + 1 < rb.strips ? MR : rb.mr_last;
    const complex_of<R>* const next = s + 1 < rb.strips ? cb + at(i0 + MR, j0, ldc)
                                      : cols_after > 0  ? cb + at(rb.i0, j0 + NW, ldc)
                                                        : nullptr;
    const bool ask = whole_next && s + 1 == rb.strips;
    if (mr > W)
      complex_tile<V, R, FA, FB, 2, NW>(ap, k, b, ldb, b_rows, j0, c_in, ldc_in, c_out, ldc_out, i0,
                                        mr, next, ask);
    else
      complex_tile<V, R, FA, FB, 1, NW>(ap, k, b, ldb, b_rows, j0, c_in, ldc_in, c_out, ldc_out, i0,
                                        mr, next, ask);
  }
}

// Copies the strips of op(A) of a block of rows (rb) into ap, one after another, 2*MR*k doubles
// each: each depth step's MR real parts, then its MR imaginary parts, widened, the rows past the
// block to the end of their vector zero.
template <class V, int FA, class R>
inline void complex_copy_block(double* ap, const complex_of<R>* a, i32 lda, i32 k,
                               const row_block& rb) {
  constexpr int W = V::W;
  constexpr int MR = V::kComplexMRV * W;
  for (i32 s = 0; s < rb.strips; ++s) {
    double* const d = ap + ptrdiff(s) * 2 * MR * k;
    const i32 i0 = rb.i0 + s * MR, mr = s + 1 < rb.strips ? MR : rb.mr_last;
    if constexpr (FA == kN) {
      for (i32 p = 0; p < k; ++p) {
        // Whole vectors of a column at a time, split and widened, the lanes past m zero.
        double* e = d + 2 * MR * p;
        for (int v = 0; v < V::kComplexMRV; ++v) {
          const int cnt = mr - v * W < W ? mr - v * W : W;
          typename V::vec re = V::zero(), im = V::zero();
          if (cnt > 0) V::load_part(a + at(i0 + v * W, p, lda), cnt, re, im);
          V::store(e + v * W, re);
          V::store(e + MR + v * W, im);
        }
      }
    } else {
      // Row r of the strip is a run of A's column i0+r, its parts alternating: as a run of 2k
      // parts, transposed, they give each depth step's MR real parts and then its MR imaginary
      // parts (copy_transposed, direct_gemm.hpp; conjugation is in the terms).
      direct::copy_transposed<V, MR>(&a[at(0, i0, lda)].re, 2 * ptrdiff(lda), mr, 2 * k, d);
    }
  }
}

// Bytes of the copies of a block of strips of A, on the kernel's own stack: where the columns'
// B is more than kComplexNearBBytes (a quarter of the second-level cache, which also holds C's
// tiles and the copies), a block's strips stay there while each column tile (its part of B in
// the first-level cache) passes over them, so that B comes from the outer caches once a block,
// not once a strip. Where it is less, a strip at a time keeps the strip in the first-level cache
// and reads B from the second.
constexpr std::size_t kComplexBlockBytes = std::size_t(192) << 10;
constexpr std::size_t kComplexNearBBytes = std::size_t(256) << 10;

template <class V, class R, int FA, int FB>
void complex_columns(i32 m, i32 n, i32 k, const complex_of<R>* a, i32 lda, const c16* b, i32 ldb,
                     bool b_rows, complex_of<R>* c_in, i32 ldc_in, complex_of<R>* c_out,
                     i32 ldc_out) {
  constexpr int MR = V::kComplexMRV * V::W;
  constexpr int NR = V::kComplexNR;
  constexpr i32 kStrips = i32(kComplexBlockBytes / (sizeof(double) * 2 * MR * kMaxComplexDepth));
  static_assert(kStrips >= 1);
  alignas(64) double ap[kStrips * 2 * MR * kMaxComplexDepth];
  const i32 block =
      (std::size_t(n) * std::size_t(k) * sizeof(c16) > kComplexNearBBytes ? kStrips : 1) * MR;
  walk_row_blocks<MR, NR, 2>(
      m, n, block, a, lda, FA != kN, k,
      [&](const row_block& rb) { complex_copy_block<V, FA>(ap, a, lda, k, rb); },
      [&]<int NW>(const row_block& rb, i32 j0, i32 cols_after) {
        // (Only a tile NR wide with NR more columns after it asks for the next tile's B.)
        complex_tile_column<V, R, FA, FB, NW>(ap, k, b, ldb, b_rows, j0, c_in, ldc_in, c_out,
                                              ldc_out, rb, cols_after,
                                              NW == NR && cols_after >= NR);
      });
}

// Bytes of a group of columns of B copied for the tiles (COMPLEX(4) widened to double, COMPLEX(8)
// B stored transposed put as stored), on the kernel's stack.
constexpr std::size_t kWideGroupBytes = std::size_t(384) << 10;
// At the deepest block it still holds a tile's two columns.
static_assert(kWideGroupBytes >= 2 * kMaxComplexDepth * sizeof(c16));

// The nc columns of op(B) (k deep) of COMPLEX(8) B stored transposed (row j of b is column j,
// leading dimension ldb) into out as stored would hold them (column j k elements from out + j*k):
// four rows of b at a time, so that each column of the copy takes a whole cache line a time.
inline void copy_rows_as_columns(const c16* b, i32 ldb, i32 k, i32 nc, c16* out) {
  i32 p = 0;
  for (; p + 4 <= k; p += 4) {
    // The rows two turns ahead asked for, a line of each every four columns.
    if (p + 8 <= k)
      for (int q = 0; q < 4; ++q)
        for (i32 j = 0; j < nc; j += 4) __builtin_prefetch(b + at(j, p + 8 + q, ldb));
    for (i32 j = 0; j < nc; ++j)
#pragma GCC unroll 4
      for (int q = 0; q < 4; ++q) out[at(p + q, j, k)] = b[at(j, p + q, ldb)];
  }
  for (; p < k; ++p)
    for (i32 j = 0; j < nc; ++j) out[at(p, j, k)] = b[at(j, p, ldb)];
}

// c_out := c_in + op(A).op(B) for COMPLEX(8) or COMPLEX(4) blocks in the form FA, FB (c_in null:
// every sum starts from +0, c_out given; the scalar kernels have no such case), a group of
// columns at a time. COMPLEX(8) groups of B read in place are six times as wide as the real
// blocks' (about 3.75 MiB of B, in the third-level cache): each group copies every strip of A
// once more, and those copies wait on memory, which costs more than reading B from the
// third-level cache. COMPLEX(4) B is first widened into a buffer (kWideGroupBytes), in its own
// orientation, so that the tiles broadcast doubles: a conversion in every step of every strip
// would take the arithmetic's execution ports. COMPLEX(8) B stored transposed is copied into such
// a buffer as stored would hold it where a tile's step takes less than a cache line of a row of B
// (the AVX2 tiles' two columns) and there are at least 16 strips of rows to share the copy: read
// in place, each step touches its own line, the lines the leading dimension apart, which crowd
// the sets of the first-level cache.
template <class V, class R, int FA, int FB>
void block_complex(i32 m, i32 n, i32 k, const complex_of<R>* a, i32 lda, const complex_of<R>* b,
                   i32 ldb, complex_of<R>* c_in, i32 ldc_in, complex_of<R>* c_out, i32 ldc_out) {
  if (m <= 0 || n <= 0 || k <= 0) return;
  constexpr bool TB = FB != kN;
  constexpr int MR = V::kComplexMRV * V::W;
  const bool copy_rows = sizeof(R) == 8 && TB && V::kComplexNR * sizeof(c16) < 64 && m >= 16 * MR;
  if (ldc_out <= 0) {
    c_out = c_in;
    ldc_out = ldc_in;
  }
  const i32 NC = sizeof(R) == 4 || copy_rows
                     ? i32(kWideGroupBytes / (std::size_t(k) * sizeof(c16))) & ~1
                     : 6 * column_group(k, sizeof(c16), V::kComplexNR);
  for (i32 jc = 0; jc < n; jc += NC) {
    const i32 nc = n - jc < NC ? n - jc : NC;
    const complex_of<R>* bc = TB ? b + jc : b + at(0, jc, ldb);
    complex_of<R>* const ci = c_in ? c_in + at(0, jc, ldc_in) : nullptr;
    complex_of<R>* const co = c_out + at(0, jc, ldc_out);
    if constexpr (sizeof(R) == 8 && !TB) {
      complex_columns<V, R, FA, FB>(m, nc, k, a, lda, bc, ldb, false, ci, ldc_in, co, ldc_out);
    } else if constexpr (sizeof(R) == 8) {
      alignas(64) c16 bw[kWideGroupBytes / sizeof(c16)];
      if (copy_rows) copy_rows_as_columns(bc, ldb, k, nc, bw);
      complex_columns<V, R, FA, FB>(m, nc, k, a, lda, copy_rows ? bw : bc, copy_rows ? k : ldb,
                                    !copy_rows, ci, ldc_in, co, ldc_out);
    } else {
      alignas(64) c16 bw[kWideGroupBytes / sizeof(c16)];
      // A column of B as stored is a run of k elements; B transposed, a row of nc.
      const i32 runs = TB ? k : nc, len = TB ? nc : k;
      // The runs are short: the one after next is asked for while this one is widened.
      for (i32 r = 0; r < runs; ++r) {
        if (r + 2 < runs) prefetch_run(bc + at(0, r + 2, ldb), len);
        direct::widen<V, false>(&bc[at(0, r, ldb)].re, &bw[at(0, r, len)].re, 2 * len, 0.0f);
      }
      complex_columns<V, R, FA, FB>(m, nc, k, a, lda, bw, len, TB, ci, ldc_in, co, ldc_out);
    }
  }
}

}  // namespace yla::blocked::fast

// The variant table of one vector type V (see simd_tables.hpp).
#define YLA_FAST_TABLE(V)                                                                        \
  {                                                                                              \
    fast::block_real<V, double>, fast::block_real<V, float>, fast::block_real_packed<V, double>, \
        fast::block_real_packed<V, float>,                                                       \
        {fast::block_complex<V, double, kN, kN>, fast::block_complex<V, double, kN, kT>,         \
         fast::block_complex<V, double, kT, kN>, fast::block_complex<V, double, kT, kT>,         \
         fast::block_complex<V, double, kC, kN>, fast::block_complex<V, double, kC, kT>,         \
         fast::block_complex<V, double, kN, kC>, fast::block_complex<V, double, kT, kC>},        \
        {fast::block_complex<V, float, kN, kN>, fast::block_complex<V, float, kN, kT>,           \
         fast::block_complex<V, float, kT, kN>, fast::block_complex<V, float, kT, kT>,           \
         fast::block_complex<V, float, kC, kN>, fast::block_complex<V, float, kC, kT>,           \
         fast::block_complex<V, float, kN, kC>, fast::block_complex<V, float, kT, kC>},          \
        V::kRealNR, V::kRealDepth, direct::real<V, double>, direct::real<V, float>,              \
        direct::complex<V>, direct::complex_single<V>,                                           \
  }
