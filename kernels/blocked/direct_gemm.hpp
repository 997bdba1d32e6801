// The unstaged GEMM paths: C := alpha.op(A).op(B) + beta.C computed straight from the caller's
// arrays, without the blocked driver's work array, for the products whose rows and columns the
// driver covers with its register-block kernels alone (real: m and n multiples of 4, REAL(4) k
// too; complex: m, n and k even, COMPLEX(8) k odd also). Written once over a vector type V (AVX2 or
// AVX-512 doubles) and compiled in one file per instruction set; the entry point chooses them
// (entry_points.hpp for the real ones, direct_gemm.cpp for the complex ones). The scalar reference
// is the blocked driver at the scalar level: a test runs every level on the same data against it.
//
// Every element gets the driver's sum, bit for bit:
//
//   c = beta*C(i,j)            (0 without reading C when beta is 0; C as it is when beta is 1)
//   DO p = k4+1, k, then 1, k4 (k4 = k rounded down to a multiple of 4; increasing depth in
//                               each, one rounded multiply, then one rounded add)
//     c = c + op(A)(i,p) * (alpha*op(B)(p,j))     (alpha*op(B) rounded first; skipped when 1)
//   C(i,j) = c
//
// Tiles of MR = V::kDirectMRV vectors of rows by NR = V::kDirectNR columns keep their sums in
// registers over a depth chunk of at most kDepth steps; a chunk's sums are stored into C and the
// next chunk starts from them, which changes no bit in double precision. op(A) as stored is read
// in place, one (masked) vector load per depth step; op(A) transposed is copied, a strip of MR
// rows at a time, into a small aligned buffer on the stack; op(B) is read in place, one
// broadcast per element (with AVX-512, a strip of four rows takes two columns to a vector, and
// two elements of op(B) per broadcast). Nothing outside the elements the call describes is read or
// written: the rows of the last strip past m are masked in the loads and stores of A and C.
//
// REAL(4) takes the same sums on values widened to double, the chunks being the driver's depth
// blocks (the sums are rounded to single precision where they are stored). A product of two
// widened values is exact, so one fused multiply-add rounds as the separate add does and the
// tiles use it. The operands are widened in the tiles as they are loaded; over more than one
// strip of rows B is widened once into a buffer instead, and over many columns the strip of A.
#pragma once

#include "common/simd_transpose.hpp"
#include "kernels/blocked/blocked_gemm.hpp"
#include "kernels/blocked/scalar_blocks.hpp"

namespace yla::blocked::direct {

// How a tile takes alpha: not at all (alpha is 1), times each element of op(B) before its
// products, times the sum of the plain products of the tile's (at most 3) depth steps, or times
// each vector of op(A) as it is loaded (kScaleA, computed swapped only). A kSwapped tile computes
// C transposed, C**T = op(B)**T.op(A)**T: its vectors, op(B)'s elements, run along C's rows (times
// alpha, kScaleA, rounded as the driver stages alpha.op(B)) and its broadcasts along C's columns,
// and C is read and written a W by W block at a time through an in-register transpose. Each element
// is still one sum over increasing depth of the same rounded terms (a product does not depend on
// the order of its factors). A kPairs tile (AVX-512, REAL(8), four rows) holds two columns of C in
// each vector, lane 2r+s being row r of column s: each step's four values of op(A) twice over times
// the two columns' elements of op(B) four times over, so that no lane is idle.
enum tile_mode : int {
  kPlain = 0,
  kScaleB = 1,
  kAlphaSum = 2,
  kSwapped = 4,
  kPairs = 8,
  kScaleA = 16,
  kTurned = 32
};

// The offset of element (r, s) of the matrix the tiles compute: C(r, s), or C(s, r) when swapped.
template <int Mode>
inline ptrdiff c_at(i32 r, i32 s, i32 ldc) {
  return (Mode & kSwapped) != 0 ? at(s, r, ldc) : at(r, s, ldc);
}

// A tile of C as the NV by NW vectors of its sums (the last vector cnt_last lanes wide unless
// Full), loaded from c into x or, with Store, stored from x to c: vector v of column j is
// C(v*W.., j), or with kSwapped C(j, v*W..), whose W by W blocks are transposed in registers,
// or with kPairs (one vector of rows) columns 2j and 2j+1. Nothing past the tile is read or
// written.
template <class V, int NV, int NW, int Mode, bool Full, bool Store, class T>
[[gnu::always_inline]] inline void move_tile(T* c, i32 ldc, int cnt_last,
                                             typename V::vec (&x)[NV][NW]) {
  constexpr int W = V::W;
  constexpr bool Swapped = (Mode & kSwapped) != 0;
  if constexpr ((Mode & kPairs) != 0) {
#pragma GCC unroll 8
    for (int j = 0; j < NW; ++j) {
      T* p = c + at(0, 2 * j, ldc);
      if constexpr (Store)
        V::store_columns(p, p + ldc, x[0][j]);
      else
        x[0][j] = V::load_columns(p, p + ldc);
    }
    return;
  }
#pragma GCC unroll 4
  for (int v = 0; v < NV; ++v) {
    const int cnt = v == NV - 1 && !Full ? cnt_last : W;
    if constexpr (Swapped && Store && NW == 4 && W == 8 && sizeof(T) == 8) {
      // Four rows of C, their columns stored whole (half a vector each) from the tile turned by
      // two shuffles a vector.
      V::store_four_rows(c + at(0, v * W, ldc), ldc, cnt, x[v]);
    } else if constexpr (!Swapped) {
#pragma GCC unroll 8
      for (int j = 0; j < NW; ++j) {
        T* p = c + at(v * W, j, ldc);
        if constexpr (Store)
          V::store_part(p, cnt, x[v][j]);
        else
          x[v][j] = V::load_part(p, cnt);
      }
    } else {
#pragma GCC unroll 2
      for (int j0 = 0; j0 < NW; j0 += W) {
        const int w = NW - j0 < W ? NW - j0 : W;
        typename V::vec t[W];
#pragma GCC unroll 8
        for (int i = 0; i < W; ++i) {
          if constexpr (Store)
            t[i] = i < w ? x[v][j0 + i] : V::zero();
          else
            t[i] = i < cnt ? V::load_part(c + at(j0, v * W + i, ldc), w) : V::zero();
        }
        vecops::transpose(t);
#pragma GCC unroll 8
        for (int i = 0; i < W; ++i) {
          if constexpr (Store) {
            if (i < cnt) V::store_part(c + at(j0, v * W + i, ldc), w, t[i]);
          } else if (i < w) {
            x[v][j0 + i] = t[i];
          }
        }
      }
    }
  }
}

// A vector of op(A) from the caller's array (T) or from the strip buffer (double), widened; the
// lanes past cnt are not read.
template <class V, class AT>
inline typename V::vec load_a(const AT* p, int cnt, bool full) {
  if constexpr (sizeof(AT) == 8)
    return full ? V::loadu(p) : V::load_part(p, cnt);
  else
    return V::load_part(p, full ? V::W : cnt);
}

// Sums of one tile: NV vectors of rows (the last one cnt_last lanes wide unless Full) by NW
// columns (kPairs: four rows by NW columns in NW/2 vectors), over kc depth steps. REAL(4) values
// are widened: their products are exact, so the separate add rounds once as the driver's fused one
// does, and the sums are rounded to single precision when stored, once per depth chunk.
template <class V, class T, class AT, class BT, int NV, int NW, bool TB, int Mode, bool Full>
[[gnu::always_inline]] inline void real_tile(const AT* ap, ptrdiff a_step, i32 k, const BT* b,
                                             i32 ldb, T alpha, bool first, T beta, T* c, i32 ldc,
                                             int cnt_last) {
  using vec = typename V::vec;
  constexpr int W = V::W;
  constexpr bool Pairs = (Mode & kPairs) != 0;
  constexpr bool Turned = (Mode & kTurned) != 0;
  constexpr int How = Mode & ~(kSwapped | kPairs | kTurned);
  constexpr int NA = Pairs ? NW / 2 : NW;  // vectors of sums per vector of rows
  vec acc[NV][NA];
  // The sums' start: beta*C in the element's precision (the double product of two
  // single-precision values is exact, so rounding it to single gives the single-precision
  // product), 0 without reading C when beta is 0, C as it is after the first chunk.
  auto zero = [](vec(&x)[NV][NA]) __attribute__((always_inline)) {
#pragma GCC unroll 8
    for (int j = 0; j < NA; ++j)
#pragma GCC unroll 4
      for (int v = 0; v < NV; ++v) x[v][j] = V::zero();
  };
  auto start = [&](vec(&x)[NV][NA]) __attribute__((always_inline)) {
    if (first && beta == T(0)) return zero(x);
    T* cl = c;
    i32 ldl = ldc;
    asm("" : "+r"(cl), "+r"(ldl));  // (see the stores below)
    move_tile<V, NV, NA, Mode, Full, false>(cl, ldl, cnt_last, x);
    if (first && beta != T(1)) {
      const vec bet = V::set1(double(beta));
#pragma GCC unroll 8
      for (int j = 0; j < NA; ++j)
#pragma GCC unroll 4
        for (int v = 0; v < NV; ++v) {
          x[v][j] = V::mul(x[v][j], bet);
          if constexpr (sizeof(T) == 4) x[v][j] = V::round_single(x[v][j]);
        }
    }
  };
  // (kAlphaSum sets the sums at its first step; k is at least 1.)
  if constexpr (How != kAlphaSum)
    start(acc);
  else
    zero(acc);
  // Element (p, j) of op(B) is bp[j * b_col] at step p: one pointer moves, the columns are
  // fixed offsets from it (immediates when B is transposed).
  const ptrdiff b_step = TB ? ptrdiff(ldb) : 1, b_col = TB ? 1 : ptrdiff(ldb);
  auto scale_a = [&](vec x) __attribute__((always_inline)) {
    if constexpr (How == kScaleA) {
      x = V::mul(x, V::set1(double(alpha)));
      if constexpr (sizeof(T) == 4) x = V::round_single(x);
    }
    return x;
  };
  // Step p's products: av the step's vectors of op(A), bp its row of op(B).
  auto step = [&](const vec(&av)[NV], const BT* bp, i32 p) __attribute__((always_inline)) {
#pragma GCC unroll 8
    for (int j = 0; j < NA; ++j) {
      vec bv;
      if constexpr (Pairs) {
        bv = V::pair_of(bp + 2 * j * b_col, bp + (2 * j + 1) * b_col);
        if constexpr (How == kScaleB) bv = V::mul(bv, V::set1(double(alpha)));
      } else if constexpr (How == kScaleB && sizeof(T) == 8 && !TB) {
        // The element broadcast from memory, then times alpha in the vector (the same rounded
        // product): one vector product in place of a scalar one and a broadcast from a register.
        // (The compiler is kept from turning it back into the latter.)
        bv = V::set1(bp[j * b_col]);
        asm("" : "+v"(bv));
        bv = V::mul(bv, V::set1(alpha));
      } else if constexpr (How == kScaleB || sizeof(BT) == 8) {
        BT bs = bp[j * b_col];
        if constexpr (How == kScaleB) bs = BT(bs * alpha);
        bv = V::set1(double(bs));
      } else {
        bv = V::set1(bp + j * b_col);
      }
#pragma GCC unroll 4
      for (int v = 0; v < NV; ++v) {
        if constexpr (How == kAlphaSum) {
          // The products alone; one step: (alpha*op(A))*op(B).
          const vec t = V::mul(k == 1 ? V::mul(V::set1(double(alpha)), av[v]) : av[v], bv);
          acc[v][j] = p == 0 ? t : V::add(acc[v][j], t);
        } else if constexpr (sizeof(T) == 4) {
          // The product of two widened single-precision values is exact, so one fused step
          // rounds as the separate add does.
          acc[v][j] = V::fmadd(av[v], bv, acc[v][j]);
        } else {
          acc[v][j] = V::add(acc[v][j], V::mul(av[v], bv));
        }
      }
    }
  };
  const BT* bp = b;
  if constexpr (Turned) {
    // (Eight lanes only: AVX-512, REAL(8).) Row r of the tile is a run of the caller's array over
    // the depth (ap + r*a_step): four steps of every row at a time, rows r and r+4 in the halves of
    // one vector, turned in registers by two shuffles a vector; whole blocks of four steps, then
    // the steps left.
    static_assert(W == 8 && sizeof(AT) == 8);
    const AT* const ap0 = ap;
    const ptrdiff half_down = 4 * a_step;
    auto block = [&]<bool Whole>(int cnt) __attribute__((always_inline)) {
      vec t[NV][4];
      const AT* row = ap;
#pragma GCC unroll 4
      for (int v = 0; v < NV; ++v) {
#pragma GCC unroll 4
        for (int r = 0; r < 4; ++r) {
          // (One pointer walks the rows: the compiler would otherwise keep each row's offset
          // in a register of its own.)
          asm("" : "+r"(row));
          const bool all = v < NV - 1 || Full;
          t[v][r] = all || r + 4 < cnt_last ? V::halves(row, row + half_down, Whole ? 4 : cnt)
                    : r < cnt_last          ? V::half(row, Whole ? 4 : cnt)
                                            : V::zero();
          row += a_step;
        }
        row += half_down;
        V::turn_halves(t[v]);
      }
#pragma GCC unroll 4
      for (int q = 0; q < 4; ++q)
        if (Whole || q < cnt) {
          vec av[NV];
#pragma GCC unroll 4
          for (int v = 0; v < NV; ++v) av[v] = scale_a(t[v][q]);
          // (The step's row of op(B) through a value the compiler cannot see into: it would
          // otherwise load the broadcasts of all the block's steps at its start, with the turned
          // vectors still live, and keep most of them on the stack.)
          const BT* bq = bp + q * b_step;
          asm("" : "+r"(bq));
          step(av, bq, i32(ap - ap0) + q);
        }
    };
    for (; ap - ap0 + 4 <= k; ap += 4, bp += 4 * b_step) block.template operator()<true>(4);
    if (ap - ap0 < k) block.template operator()<false>(int(k - (ap - ap0)));
  } else {
    for (i32 p = 0; p < k; ++p, ap += a_step, bp += b_step) {
      vec av[NV];
      if constexpr (Pairs)
        av[0] = V::four_twice(ap);
      else
#pragma GCC unroll 4
        for (int v = 0; v < NV; ++v)
          av[v] = scale_a(load_a<V>(ap + v * W, cnt_last, v < NV - 1 || Full));
      step(av, bp, p);
    }
  }
  if constexpr (How == kAlphaSum) {
    vec s[NV][NA];
    start(s);
#pragma GCC unroll 8
    for (int j = 0; j < NA; ++j)
#pragma GCC unroll 4
      for (int v = 0; v < NV; ++v)
        acc[v][j] = V::add(s[v][j], k == 1 ? acc[v][j] : V::mul(V::set1(double(alpha)), acc[v][j]));
  }
  // The addresses of the stores are formed here, after the loop, from values the compiler cannot
  // see through: formed before it (the compiler hoists them out of the loops over the tiles), they
  // are kept in spare registers and on the stack at a cost that a small product pays on every
  // tile.
  asm("" : "+r"(c), "+r"(ldc));
  move_tile<V, NV, NA, Mode, Full, true>(c, ldc, cnt_last, acc);
}

// A tile of more sums than half the vector registers (32 with AVX-512, 16 with AVX2) in a frame
// of its own: the registers of the strip's other tiles would push its vectors of A out to memory.
// The functions that hold the tiles' loops start on a 64-byte line, so that where their loops
// fall in the instruction cache does not move with the code placed before them (a shift of 16
// bytes cost some products a tenth of their speed).
template <class V>
constexpr int kInlineSums = V::W == 8 ? 16 : 8;

template <class V, class T, class AT, class BT, int NV, int NW, bool TB, int Mode, bool Full>
[[gnu::noinline, gnu::aligned(64)]] void real_tile_apart(const AT* ap, ptrdiff a_step, i32 k,
                                                         const BT* b, i32 ldb, T alpha, bool first,
                                                         T beta, T* c, i32 ldc, int cnt_last) {
  real_tile<V, T, AT, BT, NV, NW, TB, Mode, Full>(ap, a_step, k, b, ldb, alpha, first, beta, c, ldc,
                                                  cnt_last);
}

// One strip of rows (NV vectors) over all n columns: NR at a time, then 4, then 2 (n is a
// multiple of 4). One frame for all its tiles but the largest: a small product passes through
// few others. A REAL(8) strip of one AVX-512 vector not full is four rows (m is a multiple of
// 4): its tiles hold two columns to a vector (kPairs), 8 columns at a time, then 4.
template <class V, class T, class AT, class BT, int NV, bool TB, int Mode, bool Full>
[[gnu::noinline, gnu::aligned(64)]] void real_strip(const AT* ap, ptrdiff a_step, i32 n, i32 k,
                                                    const BT* b, i32 ldb, T alpha, bool first,
                                                    T beta, T* c, i32 ldc, int cnt_last) {
  constexpr bool Pairs = V::W == 8 && NV == 1 && !Full && sizeof(T) == 8 && (Mode & kSwapped) == 0;
  constexpr int M = Pairs ? Mode | kPairs : Mode;
  constexpr int NR = Pairs ? 8 : V::kDirectNR;  // (pairs: four vectors of sums)
  auto tiles = [&]<int NW>(i32 j0, i32 j_end) __attribute__((always_inline)) {
    for (; j0 + NW <= j_end; j0 += NW) {
      const BT* bj = TB ? b + j0 : b + at(0, j0, ldb);
      T* cj = c + c_at<Mode>(0, j0, ldc);
      if constexpr (NV * NW > kInlineSums<V>)
        real_tile_apart<V, T, AT, BT, NV, NW, TB, M, Full>(ap, a_step, k, bj, ldb, alpha, first,
                                                           beta, cj, ldc, cnt_last);
      else
        real_tile<V, T, AT, BT, NV, NW, TB, M, Full>(ap, a_step, k, bj, ldb, alpha, first, beta, cj,
                                                     ldc, cnt_last);
    }
    return j0;
  };
  i32 j0 = tiles.template operator()<NR>(0, n);
  if constexpr (NR != 4) j0 = tiles.template operator()<4>(j0, n);
  if constexpr (NR % 4 != 0) tiles.template operator()<2>(j0, n);
}

// A strip of nv vectors of rows (the last one full or not).
template <class V, class T, class AT, class BT, bool TB, int Mode, bool Full,
          int NV = V::kDirectMRV>
[[gnu::always_inline]] inline void real_rows(int nv, const AT* as, ptrdiff a_step, i32 n, i32 kc,
                                             const BT* bp, i32 ldb, T alpha, bool first, T beta,
                                             T* cs, i32 ldc, int cnt_last) {
  if constexpr (NV > 1)
    if (nv < NV)
      return real_rows<V, T, AT, BT, TB, Mode, Full, NV - 1>(nv, as, a_step, n, kc, bp, ldb, alpha,
                                                             first, beta, cs, ldc, cnt_last);
  real_strip<V, T, AT, BT, NV, TB, Mode, Full>(as, a_step, n, kc, bp, ldb, alpha, first, beta, cs,
                                               ldc, cnt_last);
}

template <class V, class T, class AT, class BT, bool TB, int Mode>
[[gnu::always_inline]] inline void real_rows_of(int nv, const AT* as, ptrdiff a_step, i32 n, i32 kc,
                                                const BT* bp, i32 ldb, T alpha, bool first, T beta,
                                                T* cs, i32 ldc, int cnt_last) {
  // (The rows, a multiple of 4, fill every vector of four lanes.)
  if (V::W == 4 || cnt_last == V::W)
    real_rows<V, T, AT, BT, TB, Mode, true>(nv, as, a_step, n, kc, bp, ldb, alpha, first, beta, cs,
                                            ldc, cnt_last);
  else if constexpr (V::W != 4)
    real_rows<V, T, AT, BT, TB, Mode, false>(nv, as, a_step, n, kc, bp, ldb, alpha, first, beta, cs,
                                             ldc, cnt_last);
}

// cnt values to dst as doubles, a vector at a time: REAL(4) values (or values widened from them,
// in place) widened, or REAL(8) values; with Scale times alpha first, each product rounded in
// alpha's precision (a REAL(4) alpha: to single precision, as the single-precision product is;
// the product of the widened values is exact).
template <class V, bool Scale, class S, class A>
inline void widen(const S* src, double* dst, i32 cnt, A alpha) {
  const typename V::vec al = V::set1(double(alpha));
  auto one = [&](i32 i, int w) __attribute__((always_inline)) {
    typename V::vec x = V::load_part(src + i, w);
    if constexpr (Scale) {
      x = V::mul(x, al);
      if constexpr (sizeof(A) == 4) x = V::round_single(x);
    }
    V::store_part(dst + i, w, x);
  };
  i32 i = 0;
  for (; i + V::W <= cnt; i += V::W) one(i, V::W);
  if (i < cnt) one(i, cnt - i);
}

// The strip buffer of op(A) transposed: rows 0..mr-1 of op(A) are columns of A, and row r of
// the buffer (step p) holds op(A)(0..mr-1, p), MR to a row. W columns of A at a time are loaded
// a vector of steps each and transposed in registers, so that the buffer is written in whole
// vectors (the lanes past mr are zero); nothing past the mr columns and kc steps is read. With a
// row length ldp other than MR (any), each row holds exactly mr values: kc by mr values of A
// become their mr by kc transpose, leading dimension ldp (REAL(4) op(B) transposed widened).
template <class V, int MR = V::kDirectMRV* V::W, class T>
inline void copy_transposed(const T* a, ptrdiff lda, i32 mr, i32 kc, double* ap, i32 ldp = MR) {
  constexpr int W = V::W;
  for (i32 r0 = 0; r0 < mr; r0 += W)
    for (i32 p0 = 0; p0 < kc; p0 += W) {
      const int cnt = kc - p0 < W ? kc - p0 : W;
      typename V::vec x[W];
#pragma GCC unroll 8
      for (int r = 0; r < W; ++r)
        x[r] = r0 + r < mr ? V::load_part(a + p0 + ptrdiff(r0 + r) * lda, cnt) : V::zero();
      vecops::transpose(x);
#pragma GCC unroll 8
      for (int j = 0; j < W; ++j)
        if (j < cnt) {
          if (ldp == MR)
            V::store(ap + (p0 + j) * MR + r0, x[j]);
          else
            V::store_part(ap + ptrdiff(p0 + j) * ldp + r0, mr - r0 < W ? mr - r0 : W, x[j]);
        }
    }
}

// The strips of rows of one group of columns over one depth chunk; ap is the strip buffer.
template <class V, class T, class BT, bool TB, int Mode>
void real_group(i32 m, i32 n, i32 kc, const T* a, i32 lda, bool ta, const BT* bp, i32 ldb, T alpha,
                bool first, T beta, T* c, i32 ldc, double* ap) {
  constexpr int W = V::W;
  constexpr int MRV = V::kDirectMRV;
  constexpr int MR = MRV * W;
  for (i32 i0 = 0, mr = 0; i0 < m; i0 += mr) {
    // Strips of MRV vectors; with three or more to a strip, MRV + 1 vectors left are strips of
    // MRV - 1 and 2 rather than MRV and 1 (a strip of one vector keeps too few sums in
    // registers).
    mr = m - i0 < MR ? m - i0 : MR;
    if (MRV > 2 && m - i0 > MR && m - i0 <= MR + W) mr = MR - W;
    const int nv = (mr + W - 1) / W;
    const int cnt_last = mr - (nv - 1) * W;
    T* cs = c + c_at<Mode>(i0, 0, ldc);
    if (ta || (sizeof(T) == 4 && n > 256 && ap != nullptr)) {
      // The strip widened into ap, depth step after depth step (REAL(4) over more than 256
      // columns, where the tiles would convert each element many times over). op(A)(i0.., p..)
      // transposed is A(p.., i0..): row r of the strip is a run of A's column i0+r.
      if (ta)
        copy_transposed<V>(a + at(0, i0, lda), lda, mr, kc, ap);
      else
        for (i32 p = 0; p < kc; ++p) {
          // Whole vectors: the lanes past mr are zero, and the tiles do not read them.
          const T* src = a + at(i0, p, lda);
          for (int v = 0; v < nv; ++v)
            V::store(ap + p * MR + v * W, V::load_part(src + v * W, v < nv - 1 ? W : cnt_last));
        }
      real_rows_of<V, T, double, BT, TB, Mode>(nv, ap, MR, n, kc, bp, ldb, alpha, first, beta, cs,
                                               ldc, cnt_last);
    } else {
      real_rows_of<V, T, T, BT, TB, Mode>(nv, a + i0, lda, n, kc, bp, ldb, alpha, first, beta, cs,
                                          ldc, cnt_last);
    }
  }
}

// One depth chunk p0.. (kc deep) over all columns; `first` applies beta. REAL(4) B is widened
// (times alpha, rounded as the driver's staging rounds it) into bw a group of columns at a time,
// so that the tiles broadcast doubles straight from memory.
template <class V, class T, bool TB, int Mode>
void real_chunk(i32 m, i32 n, i32 p0, i32 kc, const T* a, i32 lda, bool ta, const T* b, i32 ldb,
                T alpha, bool first, T beta, T* c, i32 ldc, double* ap, double* bw) {
  // Columns in groups whose chunk of B (about 192 KiB) stays in the second-level cache while
  // every strip of rows passes over it.
  const i32 nc_max = i32(((std::size_t(kGroupBytes)) / (std::size_t(kc) * sizeof(double))) & ~3u);
  const T* ac = ta ? a + p0 : a + at(0, p0, lda);
  for (i32 jc = 0; jc < n; jc += nc_max) {
    const i32 nc = n - jc < nc_max ? n - jc : nc_max;
    const T* bc = TB ? b + at(jc, p0, ldb) : b + at(p0, jc, ldb);
    T* cc = c + c_at<Mode>(0, jc, ldc);
    if constexpr (sizeof(T) == 4) {
      if constexpr (TB) {
        // Row p of op(B) is a run of B's column p: transposed in registers, widened, then
        // times alpha where it applies (bw is nc runs of kc).
        copy_transposed<V>(bc, ldb, kc, nc, bw, kc);
        if constexpr (Mode == kScaleB) widen<V, true>(bw, bw, nc * kc, alpha);
      } else {
        for (i32 j = 0; j < nc; ++j)
          widen<V, Mode == kScaleB>(bc + at(0, j, ldb), bw + at(0, j, kc), kc, alpha);
      }
      real_group<V, T, double, false, Mode&(kSwapped | kScaleA)>(m, nc, kc, ac, lda, ta, bw, kc,
                                                                 alpha, first, beta, cc, ldc, ap);
    } else {
      real_group<V, T, T, TB, Mode>(m, nc, kc, ac, lda, ta, bc, ldb, alpha, first, beta, cc, ldc,
                                    ap);
    }
  }
}

// Chunks of `depth` steps (at most kMaxChunk). The depth left over after a multiple of 4 comes
// first, as the driver takes it: its clean-up kernel folds those terms into beta*C before the
// register-block kernel adds the rest, scaling op(B) by alpha first where B is transposed (the
// driver stages it times alpha), and otherwise, for alpha other than 1 and -1, summing the plain
// products and scaling the sum (kAlphaSum).
template <class V, class T, bool TB, int Mode>
void real_cases(i32 m, i32 n, i32 k, const T* a, i32 lda, bool ta, const T* b, i32 ldb, T alpha,
                T beta, T* c, i32 ldc, i32 depth) {
  constexpr int MR = V::kDirectMRV * V::W;
  alignas(64) double ap[MR * kMaxChunk];
  alignas(64) double bw[sizeof(T) == 4 ? kGroupBytes / sizeof(double) : 1];
  const i32 k_main = k & ~3;
  if (k_main < k) {
    constexpr int kFringe = sizeof(T) == 8 && !TB && Mode == kScaleB ? kAlphaSum : Mode;
    if (kFringe != Mode && alpha != T(-1))
      real_chunk<V, T, TB, kFringe>(m, n, k_main, k - k_main, a, lda, ta, b, ldb, alpha, true, beta,
                                    c, ldc, ap, bw);
    else
      real_chunk<V, T, TB, Mode>(m, n, k_main, k - k_main, a, lda, ta, b, ldb, alpha, true, beta, c,
                                 ldc, ap, bw);
  }
  for (i32 p0 = 0; p0 < k_main; p0 += depth)
    real_chunk<V, T, TB, Mode>(m, n, p0, k_main - p0 < depth ? k_main - p0 : depth, a, lda, ta, b,
                               ldb, alpha, p0 == 0 && k_main == k, beta, c, ldc, ap, bw);
}

// Whether a product is computed swapped, as C**T = op(B)**T.op(A)**T, where op(B) is transposed
// (B as stored then gives contiguous vectors along the columns of C): with op(A) transposed too,
// which is otherwise copied a strip at a time, and for REAL(8) with op(A) as stored over fewer
// rows than columns (the vectors then run along the longer side).
template <class T>
inline bool swapped(bool ta, bool tb, i32 m, i32 n) {
  return tb && (ta || (sizeof(T) == 8 && m < n));
}

// The dimensions of a product that keep it on the unstaged path when one of them is thin (see
// worth_it): rows, columns, depth.
enum thin_dims : int { kThinRows = 1, kThinCols = 2, kThinDepth = 4, kThinAny = 7 };

// Whether the unstaged path is worth taking for an m by n by k product: up to about 256 cubed in
// all, and beyond that where one of the dimensions in `thin` is at most 128 (small and thin
// products, the panels of blocked factorizations). Elsewhere the blocked driver, which packs its
// operands, is the faster. Which thin dimensions pay depends on the tiles (measured here): any of
// them for REAL(4) and for REAL(8) with B transposed; for REAL(8) with B as stored only the
// columns and the depth on AVX-512 (a deep product over few rows runs 10-15% faster packed), only
// the depth with AVX2 (few columns too: 7-25% faster packed), and either takes 256 cubed to the
// driver as well (15% faster there). The complex kinds: see complex_shallow.
inline bool worth_it(i32 m, i32 n, i32 k, int thin = kThinAny) {
  const double size = double(m) * n * k, cube = double(1 << 24);
  if (thin == kThinAny ? size <= cube : size < cube) return true;
  return ((thin & kThinRows) != 0 && m <= 128) || ((thin & kThinCols) != 0 && n <= 128) ||
         ((thin & kThinDepth) != 0 && k <= 128);
}

// Where the complex tiles here beat the blocked driver (COMPLEX(8) on AVX-512, COMPLEX(4) on every
// level): products up to about 100 cubed, and shallow ones (a depth up to 64). Past those the
// driver, whose tiles take a block of strips over each column tile of B, is 5-30% faster on
// AVX-512 (measured here), and as fast with AVX2.
inline bool complex_shallow(i32 m, i32 n, i32 k) {
  return k <= 64 || double(m) * n * k <= double(1 << 20);
}

// The thin dimensions of a REAL(8) or REAL(4) product (see worth_it), B transposed or not, on
// AVX-512 (wide) or with AVX2.
template <class T>
constexpr int real_thin(bool tb, bool wide) {
  return sizeof(T) == 4 || tb ? kThinAny : wide ? kThinCols | kThinDepth : kThinDepth;
}

// The product the tiles compute: rows by cols, op(A) from a (transposed: ta) and op(B) from b
// (tb); C itself, or C transposed (swap).
template <class T>
struct oriented {
  bool swap;
  i32 rows, cols;
  const T* a;
  i32 lda;
  bool ta;
  const T* b;
  i32 ldb;
  bool tb;
  oriented(i32 m, i32 n, const T* a_, i32 lda_, bool ta_, const T* b_, i32 ldb_, bool tb_)
      : swap(swapped<T>(ta_, tb_, m, n)),
        rows(swap ? n : m),
        cols(swap ? m : n),
        a(swap ? b_ : a_),
        lda(swap ? ldb_ : lda_),
        ta(swap ? !tb_ : ta_),
        b(swap ? a_ : b_),
        ldb(swap ? lda_ : ldb_),
        tb(swap ? !ta_ : tb_) {}
  // f.template operator()<TB, Mode>() for this case, alpha other than one (scale) or not.
  template <class F>
  [[gnu::always_inline]] void with_case(bool scale, F&& f) const {
    if (swap) {
      // (REAL(4) is swapped with both operands transposed only.)
      if constexpr (sizeof(T) == 8)
        if (tb)
          return scale ? f.template operator()<true, kSwapped | kScaleA>()
                       : f.template operator()<true, kSwapped>();
      return scale ? f.template operator()<false, kSwapped | kScaleA>()
                   : f.template operator()<false, kSwapped>();
    }
    if (tb)
      scale ? f.template operator()<true, kScaleB>() : f.template operator()<true, kPlain>();
    else
      scale ? f.template operator()<false, kScaleB>() : f.template operator()<false, kPlain>();
  }
};

// The products that do not go straight to their strips (see real): kept out of line, with the
// strip buffer in their frame. op(A) transposed (one strip, up to kSmallDepth deep, one chunk
// and one group of columns) is copied into a strip buffer of this frame first; the rest go
// through the depth chunks.
template <class V, class T>
[[gnu::noinline]] void real_chunks(i32 m, i32 n, i32 k, const T* a, i32 lda, bool ta, const T* b,
                                   i32 ldb, bool tb, T alpha, T beta, T* c, i32 ldc, i32 depth,
                                   isa::level level) {
  const oriented<T> o(m, n, a, lda, ta, b, ldb, tb);
  const bool scale = alpha != T(1);
  auto run = [&](i32 kk, const T* aa, const T* bb) {
    o.with_case(scale, [&]<bool TB, int Mode>() {
      real_cases<V, T, TB, Mode>(o.rows, o.cols, kk, aa, o.lda, o.ta, bb, o.ldb, alpha, beta, c,
                                 ldc, depth);
    });
  };
  constexpr int MR = V::kDirectMRV * V::W;
  if (o.ta && (k & 3) == 0 && k <= depth && k <= kSmallDepth && o.rows <= MR &&
      std::size_t(o.cols) * k * sizeof(double) <= kGroupBytes) {
    alignas(64) double ap[MR * kSmallDepth];
    copy_transposed<V>(o.a, o.lda, o.rows, k, ap);
    const int nv = (o.rows + V::W - 1) / V::W;
    o.with_case(scale, [&]<bool TB, int Mode>() {
      // (Both operands transposed are computed swapped, without the copy.)
      if constexpr (!TB && (Mode & kSwapped) == 0)
        real_rows_of<V, T, double, T, TB, Mode>(nv, ap, MR, o.cols, k, o.b, o.ldb, alpha, true,
                                                beta, c, ldc, o.rows - (nv - 1) * V::W);
    });
    return;
  }
  if constexpr (sizeof(T) == 8) {
    const i32 k_main = k & ~3;
    if (k_main < k && !worth_it(m, n, k, real_thin<T>(tb, V::W == 8))) {
      run(k - k_main, o.ta ? o.a + k_main : o.a + at(0, k_main, o.lda),
          o.tb ? o.b + at(0, k_main, o.ldb) : o.b + k_main);
      const double one = 1.0;
      run_driver(level, ta ? "T" : "N", tb ? "T" : "N", &m, &n, &k_main, &alpha, a, &lda, b, &ldb,
                 &one, c, &ldc);
      return;
    }
  }
  run(k, o.a, o.b);
}

template <class V, class T>
void real(i32 m, i32 n, i32 k, const T* a, i32 lda, bool ta, const T* b, i32 ldb, bool tb, T alpha,
          T beta, T* c, i32 ldc, i32 depth, isa::level level);

// Bytes of alpha.op(B) that a small scaled REAL(8) product stages in the frame (see real_scaled).
constexpr std::size_t kScaledBytes = std::size_t(32) << 10;

// A small REAL(8) product with alpha other than one and a depth that is a multiple of 4 (no depth
// left over, which the tiles take differently), over more rows than its tiles take alpha in
// cheaply (see staged): B as stored times alpha into a buffer of this frame first (each product
// rounded as the driver stages alpha.op(B)), then the product with alpha one from it.
template <class V>
[[gnu::noinline]] void real_scaled(i32 m, i32 n, i32 k, const double* a, i32 lda, bool ta,
                                   const double* b, i32 ldb, bool tb, double alpha, double beta,
                                   double* c, i32 ldc, i32 depth, isa::level level) {
  alignas(64) double bs[kScaledBytes / sizeof(double)];
  const i32 rows = tb ? n : k, cols = tb ? k : n;  // B as stored
  if (ldb == rows)
    widen<V, true>(b, bs, rows * cols, alpha);
  else
    for (i32 j = 0; j < cols; ++j)
      widen<V, true>(b + at(0, j, ldb), bs + at(0, j, rows), rows, alpha);
  real<V, double>(m, n, k, a, lda, ta, bs, rows, tb, 1.0, beta, c, ldc, depth, level);
}

// Four rows of C, B as stored (REAL(8), AVX-512): computed swapped, C**T = B**T.op(A)**T, the
// tiles' vectors being B's columns turned in registers (kTurned), 16 columns of C to a tile, and
// their broadcasts op(A)'s rows, read in place (a column of A as stored, a row of A transposed: TA
// selects): each element of B is loaded once and copied nowhere, and A needs no copy of its own.
// alpha other than one scales B's vectors as they are turned (kScaleA). The depth left over after
// a multiple of 4 comes first, as the driver takes it (with alpha one, or a depth without one).
template <class V, bool TA>
[[gnu::noinline]] void real_four(i32 n, i32 k, const double* a, i32 lda, const double* b, i32 ldb,
                                 double alpha, double beta, double* c, i32 ldc) {
  constexpr int W = V::W;
  const i32 k_main = k & ~3;
  auto run = [&]<int Mode>() {
    for (i32 j0 = 0; j0 < n; j0 += 2 * W) {
      const i32 rows = n - j0 < 2 * W ? n - j0 : 2 * W;
      const double* bj = b + at(0, j0, ldb);
      double* cj = c + at(0, j0, ldc);
      auto tiles = [&]<int NV, bool Full>(int cnt_last) {
        auto tile = [&](i32 p0, i32 kc, bool first) {
          real_tile_apart<V, double, double, double, NV, 4, !TA, Mode | kSwapped | kTurned, Full>(
              bj + p0, ldb, kc, TA ? a + p0 : a + at(0, p0, lda), lda, alpha, first, beta, cj, ldc,
              cnt_last);
        };
        if (k_main < k) {
          tile(k_main, k - k_main, true);
          if (k_main > 0) tile(0, k_main, false);
        } else {
          tile(0, k, true);
        }
      };
      if (rows == 2 * W)
        tiles.template operator()<2, true>(W);
      else if (rows > W)
        tiles.template operator()<2, false>(rows - W);
      else  // (a tile of one vector, whole or not, is a last one: one kind for both)
        tiles.template operator()<1, false>(rows);
    }
  };
  alpha != 1.0 ? run.template operator()<kScaleA>() : run.template operator()<kPlain>();
}

// Whether the AVX-512 level takes a product of four rows to real_four: REAL(8), B as stored, with
// alpha one or a depth that is a multiple of 4 (the entry keeps such products on that level);
// with A as stored, over more than 4 columns (four by four fills AVX2 vectors better).
template <class T>
inline bool four_turned(i32 m, i32 n, bool ta, bool tb, i32 k, T alpha) {
  return sizeof(T) == 8 && m == 4 && !tb && (ta || n > 4) && ((k & 3) == 0 || alpha == T(1));
}

// Whether a small REAL(8) product with alpha other than one stages alpha.op(B) first (real_scaled)
// rather than forming it in its tiles. Unstaged, a strip of rows forms each element of alpha.op(B)
// once for every strip (a strip of four rows with AVX-512: two to a vector), and a swapped tile
// each vector of op(B) it loads once for every tile of C's rows it passes; staged, each element
// costs a load, a product and a store, a pass over B that leaves less of the first-level cache to
// the rest, and the tiles' first reads wait for those stores. The tiles' way is the cheaper up to
// 16 rows with B as stored (one strip: each element broadcast, then times alpha in the vector), 8
// with B transposed, swapped up to 32.
inline bool staged(bool swap, bool tb, i32 m) {
  return m > (swap ? 32 : tb ? 8 : 16);
}

// C := alpha.op(A).op(B) + beta.C for m and n multiples of 4 and k at least 4 (REAL(4): a multiple
// of 4), in depth chunks of `depth` steps (REAL(4): the driver's depth block, where its sums are
// rounded); alpha is not 0. A large REAL(8) product with a depth not a multiple of 4 takes its
// left-over depth here, straight into C, and the rest from the blocked driver with beta one: the
// driver's sums without its staged fringe path.
//
// A product with op(B) transposed is computed swapped where that suits it better (see swapped),
// C**T = B.op(A)**T (kSwapped): B as stored gives the vectors and op(A) the broadcasts; alpha
// other than one scales each vector of B as the tiles load it (kScaleA: alpha.op(B) rounded as
// the driver stages it).
//
// A small product with no left-over depth and op(A) (as the tiles see it) as stored is one chunk
// and one group of columns: straight to its strips from this frame, without the chunk loop's,
// and one strip of rows straight to its tiles. REAL(4) operands are widened in the tiles, which
// suits one strip of rows: over more, the chunk path widens B once for all of them. (A small
// REAL(8) one scaled may scale B first, real_scaled, whatever the form of A: see staged.)
template <class V, class T>
void real(i32 m, i32 n, i32 k, const T* a, i32 lda, bool ta, const T* b, i32 ldb, bool tb, T alpha,
          T beta, T* c, i32 ldc, i32 depth, isa::level level) {
  const oriented<T> o(m, n, a, lda, ta, b, ldb, tb);
  const bool scale = alpha != T(1);
  constexpr int MR = V::kDirectMRV * V::W;
  if constexpr (sizeof(T) == 8 && V::W == 8)
    if (four_turned(m, n, ta, tb, k, alpha))
      return ta ? real_four<V, true>(n, k, a, lda, b, ldb, alpha, beta, c, ldc)
                : real_four<V, false>(n, k, a, lda, b, ldb, alpha, beta, c, ldc);
  if constexpr (sizeof(T) == 8)
    if (scale && staged(o.swap, tb, m) && (k & 3) == 0 &&
        std::size_t(n) * k * sizeof(double) <= kScaledBytes)
      return real_scaled<V>(m, n, k, a, lda, ta, b, ldb, tb, alpha, beta, c, ldc, depth, level);
  if (!o.ta && (k & 3) == 0 && k <= depth &&
      std::size_t(o.cols) * k * sizeof(double) <= kGroupBytes && (sizeof(T) == 8 || o.rows <= MR)) {
    o.with_case(
        scale, [&]<bool TB, int Mode>() __attribute__((always_inline)) {
          if (o.rows <= MR) {
            const int nv = (o.rows + V::W - 1) / V::W;
            real_rows_of<V, T, T, T, TB, Mode>(nv, o.a, o.lda, o.cols, k, o.b, o.ldb, alpha, true,
                                               beta, c, ldc, o.rows - (nv - 1) * V::W);
          } else {
            real_group<V, T, T, TB, Mode>(o.rows, o.cols, k, o.a, o.lda, false, o.b, o.ldb, alpha,
                                          true, beta, c, ldc, nullptr);
          }
        });
    return;
  }
  real_chunks<V, T>(m, n, k, a, lda, ta, b, ldb, tb, alpha, beta, c, ldc, depth, level);
}

// ---- COMPLEX(8) and COMPLEX(4) ----------------------------------------------------------------
//
// The same walk for complex elements kept interleaved (real, imaginary) in the vectors, W/2
// rows per vector, for m, n and k even (each at least 4). Every element gets the driver's sum:
//
//   c = beta*C(i,j)   (re = br*cr - bi*ci, im = br*ci + bi*cr; 0 when beta is 0, C when 1)
//   DO p = 1, k
//     t = op(A)(i,p) * (alpha*op(B)(p,j))  (alpha*B: re = ar*sr - ai*si, im = ar*si + ai*sr)
//     c = (c.re + t.re, c.im + t.im)
//
// with t formed as the driver's kernels form it, each product and sum rounded alone:
//   as stored:        t = (ar*br - ai*bi, ai*br + ar*bi)
//   A conjugated:     t = (ar*br + ai*bi, ar*bi - ai*br)
//   B conjugated:     t = (ar*br + ai*bi, ai*br - ar*bi)
// Each strip of rows of op(A) is copied once into a buffer that holds, for every depth step, the
// strip's pairs a and then the same pairs swapped, with the signs of the form: a = (ar, ai) and
// s = (-ai, ar) as stored, a = (ar, -ai) and s = (ai, ar) with A conjugated, a = (ar, ai) and
// s = (ai, -ar) with B conjugated. Then t = a*(br, br) + s*(bi, bi) gives both parts at once (a
// sign changed exactly on an operand, so that x*(-y) is -(x*y) and x + (-y) rounds as x - y
// does), with no swap or sign change left in the tiles. alpha*op(B) is formed, where alpha is not
// one and B is not conjugated, into a buffer before the tiles (see scale_complex); the other
// cases stay on the blocked driver.
//
// COMPLEX(4) takes the same sums on parts widened to double, in chunks of the driver's depth
// blocks: beta*C and alpha*op(B) are rounded to single precision as the driver stages them, and
// the sums where they are stored. The products of widened parts are exact, so t takes one fused
// step (its one rounding) before its separate add to c.

template <class V, class E, class AT, class BE, int NV, int NW, int FA, int FB, bool Full>
[[gnu::noinline, gnu::aligned(64)]] void complex_tile(const AT* ap, ptrdiff a_step, i32 k,
                                                      const BE* b, i32 ldb, bool first, E beta,
                                                      E* c, i32 ldc, int cnt_last) {
  using vec = typename V::vec;
  constexpr int W = V::W;
  constexpr bool TB = FB != kN;
  constexpr bool single = sizeof(E) == 8;
  const vec re_sign = V::set2(-0.0, 0.0);
  vec acc[NV][NW];
  const bool zero_beta = beta.re == 0 && beta.im == 0;
  const bool one_beta = beta.re == 1 && beta.im == 0;
  const vec bre = V::set1(double(beta.re)), bim = V::flip(V::set1(double(beta.im)), re_sign);
#pragma GCC unroll 8
  for (int j = 0; j < NW; ++j)
#pragma GCC unroll 4
    for (int v = 0; v < NV; ++v) {
      const int cnt = v == NV - 1 && !Full ? cnt_last : W;
      auto* cp = &c[at(v * W / 2, j, ldc)].re;
      if (first && zero_beta) {
        acc[v][j] = V::zero();
      } else {
        acc[v][j] = V::load_part(cp, cnt);
        if (first && !one_beta) {
          acc[v][j] = V::add(V::mul(bre, acc[v][j]), V::mul(bim, V::swap_pairs(acc[v][j])));
          if constexpr (single) acc[v][j] = V::round_single(acc[v][j]);
        }
      }
    }
  const BE* bcol[NW];
#pragma GCC unroll 8
  for (int j = 0; j < NW; ++j) bcol[j] = TB ? b + j : b + at(0, j, ldb);
  const ptrdiff b_step = TB ? ptrdiff(ldb) : 1;
  // The swapped pairs follow the pairs, half a step further on.
  const ptrdiff s_off = a_step / 2;
  for (i32 p = 0; p < k; ++p, ap += a_step) {
    vec av[NV], sv[NV];
#pragma GCC unroll 4
    for (int v = 0; v < NV; ++v) {
      av[v] = V::load(ap + v * W);
      sv[v] = V::load(ap + s_off + v * W);
    }
    const ptrdiff bo = ptrdiff(p) * b_step;
#pragma GCC unroll 8
    for (int j = 0; j < NW; ++j) {
      const vec b1 = V::set1(bcol[j][bo].re), b2 = V::set1(bcol[j][bo].im);
#pragma GCC unroll 4
      for (int v = 0; v < NV; ++v) {
        if constexpr (single)
          acc[v][j] = V::add(acc[v][j], V::fmadd(sv[v], b2, V::mul(av[v], b1)));
        else
          acc[v][j] = V::add(acc[v][j], V::add(V::mul(av[v], b1), V::mul(sv[v], b2)));
      }
    }
  }
#pragma GCC unroll 8
  for (int j = 0; j < NW; ++j)
#pragma GCC unroll 4
    for (int v = 0; v < NV; ++v)
      V::store_part(&c[at(v * W / 2, j, ldc)].re, v == NV - 1 && !Full ? cnt_last : W, acc[v][j]);
}

// One strip of rows over all n columns: NR at a time, then 2, then 1.
template <class V, class E, class AT, class BE, int NV, int FA, int FB, bool Full>
[[gnu::noinline, gnu::aligned(64)]] void complex_strip(const AT* ap, ptrdiff a_step, i32 n, i32 k,
                                                       const BE* b, i32 ldb, bool first, E beta,
                                                       E* c, i32 ldc, int cnt_last) {
  constexpr int NR = V::kDirectComplexNR;
  constexpr bool TB = FB != kN;
  i32 j0 = 0;
  for (; j0 + NR <= n; j0 += NR)
    complex_tile<V, E, AT, BE, NV, NR, FA, FB, Full>(ap, a_step, k,
                                                     TB ? b + j0 : b + at(0, j0, ldb), ldb, first,
                                                     beta, c + at(0, j0, ldc), ldc, cnt_last);
  if constexpr (NR > 2)
    for (; j0 + 2 <= n; j0 += 2)
      complex_tile<V, E, AT, BE, NV, 2, FA, FB, Full>(ap, a_step, k,
                                                      TB ? b + j0 : b + at(0, j0, ldb), ldb, first,
                                                      beta, c + at(0, j0, ldc), ldc, cnt_last);
  for (; j0 < n; ++j0)
    complex_tile<V, E, AT, BE, NV, 1, FA, FB, Full>(ap, a_step, k, TB ? b + j0 : b + at(0, j0, ldb),
                                                    ldb, first, beta, c + at(0, j0, ldc), ldc,
                                                    cnt_last);
}

template <class V, class E, class AT, class BE, int FA, int FB, bool Full>
inline void complex_rows(int nv, const AT* as, ptrdiff a_step, i32 n, i32 kc, const BE* bp, i32 ldb,
                         bool first, E beta, E* cs, i32 ldc, int cnt_last) {
  constexpr int MRV = V::kDirectComplexMRV;
  if (nv == MRV)
    complex_strip<V, E, AT, BE, MRV, FA, FB, Full>(as, a_step, n, kc, bp, ldb, first, beta, cs, ldc,
                                                   cnt_last);
  else if (MRV > 2 && nv == 2)
    complex_strip<V, E, AT, BE, (MRV > 2 ? 2 : 1), FA, FB, Full>(as, a_step, n, kc, bp, ldb, first,
                                                                 beta, cs, ldc, cnt_last);
  else
    complex_strip<V, E, AT, BE, 1, FA, FB, Full>(as, a_step, n, kc, bp, ldb, first, beta, cs, ldc,
                                                 cnt_last);
}

template <class V, class E, class AT, class BE, int FA, int FB>
inline void complex_rows_of(int nv, const AT* as, ptrdiff a_step, i32 n, i32 kc, const BE* bp,
                            i32 ldb, bool first, E beta, E* cs, i32 ldc, int cnt_last) {
  if (cnt_last == V::W)
    complex_rows<V, E, AT, BE, FA, FB, true>(nv, as, a_step, n, kc, bp, ldb, first, beta, cs, ldc,
                                             cnt_last);
  else
    complex_rows<V, E, AT, BE, FA, FB, false>(nv, as, a_step, n, kc, bp, ldb, first, beta, cs, ldc,
                                              cnt_last);
}

// Strip i0.. (mr rows of MR) of op(A) over kc depth steps into the strip buffer, widened: per
// step the MR pairs a, then the MR pairs s (see above); the rows past mr are zero to the end of
// their vector.
template <class V, class E, int FA, int FB, int MR>
inline void copy_complex_strip(const E* a, i32 lda, i32 i0, i32 mr, i32 kc, double* ap) {
  using vec = typename V::vec;
  constexpr int W = V::W, H = W / 2;  // H pairs a vector
  const vec re_sign = V::set2(-0.0, 0.0), im_sign = V::set2(0.0, -0.0);
  // W parts of step p's pairs from row 2*e/W on: a and s.
  auto put = [&](double* d, vec x) {
    V::store(d, FA == kC ? V::flip(x, im_sign) : x);
    const vec sw = V::swap_pairs(x);
    V::store(d + 2 * MR, FA == kC ? sw : V::flip(sw, FB == kC ? im_sign : re_sign));
  };
  // No vector past the strip's last: the tiles read as many as the strip fills.
  const int nv = (2 * mr + W - 1) / W;
  if constexpr (FA == kN) {
    // A column's run of the strip, W parts at a time.
    for (i32 p = 0; p < kc; ++p, ap += 4 * MR) {
      const auto* src = &a[at(i0, p, lda)].re;
      for (int v = 0; v < nv; ++v) {
        const int cnt = 2 * mr - v * W;
        put(ap + v * W, V::load_part(src + v * W, cnt < W ? cnt : W));
      }
    }
  } else {
    // Row r of the strip is a run of A's column i0+r: H rows by H steps at a time, their pairs
    // turned in registers.
    for (int v = 0; v < nv; ++v)
      for (i32 p0 = 0; p0 < kc; p0 += H) {
        const int cnt = kc - p0 < H ? kc - p0 : H;
        vec x[H];
#pragma GCC unroll 4
        for (int q = 0; q < H; ++q) {
          const i32 r = v * H + q;
          x[q] = r < mr ? V::load_part(&a[at(p0, i0 + r, lda)].re, 2 * cnt) : V::zero();
        }
        V::transpose_pairs(x);
#pragma GCC unroll 4
        for (int j = 0; j < H; ++j)
          if (j < cnt) put(ap + ptrdiff(p0 + j) * 4 * MR + v * W, x[j]);
      }
  }
}

// The strips of rows of one group of columns over one depth chunk, each copied into the strip
// buffer ap first.
template <class V, class E, class BE, int FA, int FB>
[[gnu::always_inline]] inline void complex_group(i32 m, i32 n, i32 kc, const E* a, i32 lda,
                                                 const BE* bp, i32 ldb, bool first, E beta, E* c,
                                                 i32 ldc, double* ap) {
  constexpr int W = V::W;
  constexpr int MRV = V::kDirectComplexMRV;
  constexpr int MR = MRV * W / 2;  // rows per strip
  for (i32 i0 = 0; i0 < m; i0 += MR) {
    const i32 mr = m - i0 < MR ? m - i0 : MR;
    const int nv = (2 * mr + W - 1) / W;
    const int cnt_last = 2 * mr - (nv - 1) * W;
    copy_complex_strip<V, E, FA, FB, MR>(a, lda, i0, mr, kc, ap);
    complex_rows_of<V, E, double, BE, FA, FB>(nv, ap, 4 * MR, n, kc, bp, ldb, first, beta, c + i0,
                                              ldc, cnt_last);
  }
}

// cnt elements of B times alpha into dst, a vector of elements at a time, each part formed as
// the driver forms alpha*op(B): re = ar*sr - ai*si, im = ar*si + ai*sr, each product and sum
// rounded alone (COMPLEX(4): on parts widened, so the products are exact, then the part rounded
// to single precision). These are the operands of the driver's staging (ram_to_cache), in its
// order; the blocked tiles' term (simd_blocks.hpp) adds the imaginary part's products the other
// way round, as the scalar kernel does, so it is not used here.
template <class V, class S, class E>
inline void scale_complex(const complex_of<S>* src, c16* dst, i32 cnt, E alpha) {
  using vec = typename V::vec;
  const vec ar = V::set1(double(alpha.re)), ai = V::set1(double(alpha.im));
  for (i32 i = 0; i < cnt; i += V::W) {
    const int w = cnt - i < V::W ? cnt - i : V::W;
    vec sr, si;
    V::load_part(src + i, w, sr, si);
    vec re = V::sub(V::mul(ar, sr), V::mul(ai, si));
    vec im = V::add(V::mul(ar, si), V::mul(ai, sr));
    if constexpr (sizeof(S) == 4) re = V::round_single(re), im = V::round_single(im);
    V::store_part(dst + i, w, re, im);
  }
}

// Chunks of `depth` steps (COMPLEX(8): kDepth; COMPLEX(4): the driver's depth block). Where alpha
// is not one (Scale), or the elements are COMPLEX(4), B goes into bw once for all strips of
// rows, in its own orientation: times alpha, or widened, or both, so that the tiles broadcast
// doubles as they stand. A COMPLEX(8) B with alpha one is read in place.
template <class V, class E, int FA, int FB, bool Scale>
void complex_cases(i32 m, i32 n, i32 k, const E* a, i32 lda, const E* b, i32 ldb, E alpha, E beta,
                   E* c, i32 ldc, i32 depth) {
  constexpr bool single = sizeof(E) == 8;
  constexpr int MR = V::kDirectComplexMRV * V::W / 2;
  alignas(64) double ap[4 * MR * (single ? kMaxComplexChunk : kDepth)];
  alignas(64) c16 bw[single || Scale ? kGroupBytes / sizeof(c16) : 1];
  for (i32 p0 = 0; p0 < k; p0 += depth) {
    const i32 kc = k - p0 < depth ? k - p0 : depth;
    const i32 nc_max = i32((kGroupBytes / (std::size_t(kc) * sizeof(c16))) & ~1u);
    for (i32 jc = 0; jc < n; jc += nc_max) {
      const i32 nc = n - jc < nc_max ? n - jc : nc_max;
      const E* ac = FA != kN ? a + p0 : a + at(0, p0, lda);
      const E* bc = FB != kN ? b + at(jc, p0, ldb) : b + at(p0, jc, ldb);
      E* cc = c + at(0, jc, ldc);
      if constexpr (single || Scale) {
        // Column j of B (as stored) is a run of kc elements, or of nc when B is transposed.
        const i32 runs = FB != kN ? kc : nc, len = FB != kN ? nc : kc;
        for (i32 r = 0; r < runs; ++r) {
          if constexpr (Scale)
            scale_complex<V>(&bc[at(0, r, ldb)], &bw[at(0, r, len)], len, alpha);
          else
            widen<V, false>(&bc[at(0, r, ldb)].re, &bw[at(0, r, len)].re, 2 * len, 0.0f);
        }
        complex_group<V, E, c16, FA, FB>(m, nc, kc, ac, lda, bw, len, p0 == 0, beta, cc, ldc, ap);
      } else {
        complex_group<V, E, E, FA, FB>(m, nc, kc, ac, lda, bc, ldb, p0 == 0, beta, cc, ldc, ap);
      }
    }
  }
}

template <class V, class E, int FA, int FB>
void complex_scaled(i32 m, i32 n, i32 k, const E* a, i32 lda, const E* b, i32 ldb, E alpha, E beta,
                    E* c, i32 ldc, i32 depth) {
  if (alpha.re == 1 && alpha.im == 0)
    complex_cases<V, E, FA, FB, false>(m, n, k, a, lda, b, ldb, alpha, beta, c, ldc, depth);
  else if constexpr (FB != kC)
    complex_cases<V, E, FA, FB, true>(m, n, k, a, lda, b, ldb, alpha, beta, c, ldc, depth);
}

// The unstaged cases (both operands conjugated, or B conjugated with alpha other than one, stay
// on the blocked driver), by the forms of A and B.
template <class V, class E>
bool complex_table(int fa, int fb, i32 m, i32 n, i32 k, const E* a, i32 lda, const E* b, i32 ldb,
                   E alpha, E beta, E* c, i32 ldc, i32 depth) {
  const bool alpha_one = alpha.re == 1 && alpha.im == 0;
  if ((fa == kC && fb == kC) || (fb == kC && !alpha_one)) return false;
  using fn = void (*)(i32, i32, i32, const E*, i32, const E*, i32, E, E, E*, i32, i32);
  static constexpr fn table[3][3] = {
      {complex_scaled<V, E, kN, kN>, complex_scaled<V, E, kN, kT>, complex_scaled<V, E, kN, kC>},
      {complex_scaled<V, E, kT, kN>, complex_scaled<V, E, kT, kT>, complex_scaled<V, E, kT, kC>},
      {complex_scaled<V, E, kC, kN>, complex_scaled<V, E, kC, kT>, nullptr}};
  table[fa][fb](m, n, k, a, lda, b, ldb, alpha, beta, c, ldc, depth);
  return true;
}

// The odd depth step k of a COMPLEX(8) product with m and n even, straight into C:
//
//   C(i,j) = beta*C(i,j) + x(i)*w(j)      (0 for beta*C when beta is 0, C when beta is 1)
//
// one rounded complex product and two rounded adds, with x and w formed as the driver's rank-1
// update of its main block forms them (each product and sum of their parts rounded alone):
//   x(i) = op(A)(i,k), except alpha*A(i,k) in case nc (staged times alpha; A as is when alpha
//          is one);
//   w(j) = the row factor of the update: alpha*op(B)(k,j), where the driver multiplies by alpha
//          or stages B times alpha; times one once more where it hands an update with factor one
//          a B staged times alpha (nt, tt) or a plain B (nc), which is not always exact for
//          zeros and infinities.
template <class V>
void complex_depth_step(int fa, int fb, i32 m, i32 n, i32 k, const c16* a, i32 lda, const c16* b,
                        i32 ldb, c16 alpha, c16 beta, c16* c, i32 ldc) {
  using vec = typename V::vec;
  constexpr int W = V::W;
  constexpr i32 kRows = 256;  // rows of x at a time
  alignas(64) double x[2 * kRows];
  const c16 one{1.0, 0.0};
  const i32 p = k - 1;
  const bool alpha_one = alpha.re == 1.0 && alpha.im == 0.0;
  // f*s as the panel copies stage it (s itself for f one), s*f and conj(s)*f. Each product
  // passes through x_(), which the compiler cannot see into: GCC would otherwise fuse these
  // complex products into multiply-add instructions where AVX-512 is enabled.
  auto x_ = [](double v) {
    asm("" : "+x"(v));
    return v;
  };
  auto stage = [&](c16 f, c16 s) -> c16 {
    if (f.re == 1.0 && f.im == 0.0) return s;
    return {x_(f.re * s.re) - x_(f.im * s.im), x_(f.re * s.im) + x_(f.im * s.re)};
  };
  auto mul = [&](c16 s, c16 f) -> c16 {
    return {x_(s.re * f.re) - x_(s.im * f.im), x_(s.im * f.re) + x_(s.re * f.im)};
  };
  auto mulc = [&](c16 s, c16 f) -> c16 {
    return {x_(s.re * f.re) + x_(s.im * f.im), x_(s.re * f.im) - x_(s.im * f.re)};
  };
  auto conj = [](c16 s) -> c16 { return {s.re, -s.im}; };
  const bool zero_beta = beta.re == 0.0 && beta.im == 0.0;
  const bool one_beta = beta.re == 1.0 && beta.im == 0.0;
  const vec re_sign = V::set2(-0.0, 0.0);
  const vec bre = V::set1(beta.re), bim = V::flip(V::set1(beta.im), re_sign);
  for (i32 i0 = 0; i0 < m; i0 += kRows) {
    const i32 mr = m - i0 < kRows ? m - i0 : kRows;
    for (i32 r = 0; r < mr; ++r) {
      c16 v = fa == kN ? a[at(i0 + r, p, lda)] : a[at(p, i0 + r, lda)];
      if (fa == kC) v = conj(v);
      if (fa == kN && fb == kC && !alpha_one) v = stage(alpha, v);
      x[2 * r] = v.re;
      x[2 * r + 1] = v.im;
    }
    for (i32 j = 0; j < n; ++j) {
      const c16 y = fb == kN ? b[at(p, j, ldb)] : b[at(j, p, ldb)];
      c16 w;
      if (fa == kC)
        w = fb == kN ? mul(y, alpha) : fb == kT ? stage(alpha, y) : mul(conj(y), alpha);
      else if (fb == kN)
        w = mul(y, alpha);
      else if (fb == kT)
        w = mul(stage(alpha, y), one);
      else
        w = mulc(y, fa == kN ? one : alpha);
      const vec w1 = V::set1(w.re), w2 = V::flip(V::set1(w.im), re_sign);
      double* cp = &c[at(i0, j, ldc)].re;
      for (i32 e = 0; e < 2 * mr; e += W) {
        const int cnt = 2 * mr - e < W ? 2 * mr - e : W;
        vec acc = V::zero();
        if (!zero_beta) {
          acc = V::load_part(cp + e, cnt);
          if (!one_beta) acc = V::add(V::mul(bre, acc), V::mul(bim, V::swap_pairs(acc)));
        }
        const vec xv = V::load_part(x + e, cnt);
        acc = V::add(acc, V::add(V::mul(xv, w1), V::mul(V::swap_pairs(xv), w2)));
        V::store_part(cp + e, cnt, acc);
      }
    }
  }
}

// Where the COMPLEX(8) tiles here beat the blocked driver. With four lanes the driver's tiles
// (real and imaginary parts in separate vectors, C and a strip of A split and joined again) are
// the faster past products of about 50 cubed with A as stored, of about 25 cubed with A
// transposed or conjugated; with eight lanes the interleaved tiles keep the small ones and the
// shallow ones.
template <class V>
inline bool complex_worth_it(int fa, i32 m, i32 n, i32 k) {
  if constexpr (V::W == 4)
    return double(m) * n * k <= double(fa == kN ? 1 << 17 : 1 << 14);
  else
    return complex_shallow(m, n, k);
}

// C := alpha.op(A).op(B) + beta.C for m and n even and k at least 4, forms fa and fb (kN, kT,
// kC). An odd depth takes its last step here (see above), where the driver takes it first, and
// the rest with beta one: unstaged where the product is small enough and the case is one of
// ours, else from the blocked driver. With an even depth, false (nothing done) for the products
// and cases left to the blocked driver: large ones, both operands conjugated, or B conjugated
// with alpha other than one.
template <class V>
bool complex(int fa, int fb, i32 m, i32 n, i32 k, const c16* a, i32 lda, const c16* b, i32 ldb,
             c16 alpha, c16 beta, c16* c, i32 ldc, isa::level level) {
  if ((k & 1) != 0) {
    complex_depth_step<V>(fa, fb, m, n, k, a, lda, b, ldb, alpha, beta, c, ldc);
    const i32 k_main = k - 1;
    const c16 one{1.0, 0.0};
    if (!complex_worth_it<V>(fa, m, n, k_main) ||
        !complex_table<V>(fa, fb, m, n, k_main, a, lda, b, ldb, alpha, one, c, ldc, kDepth)) {
      const char* letter[3] = {"N", "T", "C"};
      run_driver(level, letter[fa], letter[fb], &m, &n, &k_main, &alpha, a, &lda, b, &ldb, &one, c,
                 &ldc);
    }
    return true;
  }
  return complex_worth_it<V>(fa, m, n, k) &&
         complex_table<V>(fa, fb, m, n, k, a, lda, b, ldb, alpha, beta, c, ldc, kDepth);
}

// The same for COMPLEX(4) with m, n and k even, in chunks of `depth` steps (the driver's depth
// block); false where the blocked driver is to run.
template <class V>
bool complex_single(int fa, int fb, i32 m, i32 n, i32 k, const c8* a, i32 lda, const c8* b, i32 ldb,
                    c8 alpha, c8 beta, c8* c, i32 ldc, i32 depth) {
  return complex_shallow(m, n, k) &&
         complex_table<V>(fa, fb, m, n, k, a, lda, b, ldb, alpha, beta, c, ldc, depth);
}

}  // namespace yla::blocked::direct
