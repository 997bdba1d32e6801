// The unstaged REAL(8) GEMM path: C := alpha.op(A).op(B) + beta.C computed straight from the
// caller's arrays, without the blocked driver's work array, for the products that the driver
// would cover with its main part alone (m and n multiples of 4, k at least 4). Written
// once over a vector type V (AVX2 or AVX-512 doubles) and compiled in one file per instruction
// set; the entry point chooses it (direct_gemm.cpp).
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
// broadcast per element. Nothing outside the elements the call describes is read or written:
// the rows of the last strip past m are masked in the loads and stores of A and C.
#pragma once

#include "kernels/blocked/scalar_blocks.hpp"

namespace yla::gemm::direct {

constexpr i32 kDepth = 128;

// Sums of one tile: NV vectors of rows (the last one cnt_last lanes wide) by NW columns.
template <class V, int NV, int NW, bool TB, bool Scale, bool Full>
inline void real_tile(const double* ap, ptrdiff a_step, i32 k, const double* b, i32 ldb,
                      double alpha, bool first, double beta, double* c, i32 ldc, int cnt_last) {
  using vec = typename V::vec;
  constexpr int W = V::W;
  vec acc[NV][NW];
  const vec bet = V::set1(beta);
#pragma GCC unroll 8
  for (int j = 0; j < NW; ++j)
#pragma GCC unroll 4
    for (int v = 0; v < NV; ++v) {
      const int cnt = v == NV - 1 ? cnt_last : W;
      if (first && beta == 0.0) {
        acc[v][j] = V::zero();
      } else {
        acc[v][j] = V::load_part(c + at(v * W, j, ldc), cnt);
        if (first && beta != 1.0) acc[v][j] = V::mul(acc[v][j], bet);
      }
    }
  const double* bcol[NW];
#pragma GCC unroll 8
  for (int j = 0; j < NW; ++j) bcol[j] = TB ? b + j : b + at(0, j, ldb);
  const ptrdiff b_step = TB ? ptrdiff(ldb) : 1;
  const vec al = V::set1(alpha);
  for (i32 p = 0; p < k; ++p, ap += a_step) {
    vec av[NV];
#pragma GCC unroll 4
    for (int v = 0; v < NV; ++v)
      av[v] =
          v == NV - 1 && cnt_last != W ? V::load_part(ap + v * W, cnt_last) : V::loadu(ap + v * W);
    const ptrdiff bo = ptrdiff(p) * b_step;
#pragma GCC unroll 8
    for (int j = 0; j < NW; ++j) {
      vec bv = V::set1(bcol[j][bo]);
      if constexpr (Scale) bv = V::mul(bv, al);
#pragma GCC unroll 4
      for (int v = 0; v < NV; ++v) acc[v][j] = V::add(acc[v][j], V::mul(av[v], bv));
    }
  }
#pragma GCC unroll 8
  for (int j = 0; j < NW; ++j)
#pragma GCC unroll 4
    for (int v = 0; v < NV; ++v)
      V::store_part(c + at(v * W, j, ldc), v == NV - 1 ? cnt_last : W, acc[v][j]);
}

// One strip of rows (NV vectors) over all n columns: NR at a time, then 4, then 2 (n is a
// multiple of 4).
template <class V, int NV, bool TB, bool Scale, bool Full>
inline void real_strip(const double* ap, ptrdiff a_step, i32 n, i32 k, const double* b, i32 ldb,
                       double alpha, bool first, double beta, double* c, i32 ldc, int cnt_last) {
  constexpr int NR = V::kDirectNR;
  i32 j0 = 0;
  for (; j0 + NR <= n; j0 += NR)
    real_tile<V, NV, NR, TB, Scale, Full>(ap, a_step, k, TB ? b + j0 : b + at(0, j0, ldb), ldb,
                                          alpha, first, beta, c + at(0, j0, ldc), ldc, cnt_last);
  if constexpr (NR != 4)
    for (; j0 + 4 <= n; j0 += 4)
      real_tile<V, NV, 4, TB, Scale, Full>(ap, a_step, k, TB ? b + j0 : b + at(0, j0, ldb), ldb,
                                           alpha, first, beta, c + at(0, j0, ldc), ldc, cnt_last);
  if constexpr (NR % 4 != 0)
    for (; j0 < n; j0 += 2)
      real_tile<V, NV, 2, TB, Scale, Full>(ap, a_step, k, TB ? b + j0 : b + at(0, j0, ldb), ldb,
                                           alpha, first, beta, c + at(0, j0, ldc), ldc, cnt_last);
}

// A strip of nv vectors of rows (the last one full or not).
template <class V, bool TB, bool Scale, bool Full>
inline void real_rows(int nv, const double* as, ptrdiff a_step, i32 n, i32 kc, const double* bp,
                      i32 ldb, double alpha, bool first, double beta, double* cs, i32 ldc,
                      int cnt_last) {
  constexpr int MRV = V::kDirectMRV;
  if (nv == MRV)
    real_strip<V, MRV, TB, Scale, Full>(as, a_step, n, kc, bp, ldb, alpha, first, beta, cs, ldc,
                                        cnt_last);
  else if (MRV > 2 && nv == 2)
    real_strip<V, (MRV > 2 ? 2 : 1), TB, Scale, Full>(as, a_step, n, kc, bp, ldb, alpha, first,
                                                      beta, cs, ldc, cnt_last);
  else
    real_strip<V, 1, TB, Scale, Full>(as, a_step, n, kc, bp, ldb, alpha, first, beta, cs, ldc,
                                      cnt_last);
}

// The strips of rows of one group of columns over one depth chunk; ap is the strip buffer.
template <class V, bool TB, bool Scale>
void real_group(i32 m, i32 n, i32 kc, const double* a, i32 lda, bool ta, const double* bp, i32 ldb,
                double alpha, bool first, double beta, double* c, i32 ldc, double* ap) {
  constexpr int W = V::W;
  constexpr int MRV = V::kDirectMRV;
  constexpr int MR = MRV * W;
  for (i32 i0 = 0; i0 < m; i0 += MR) {
    const i32 mr = m - i0 < MR ? m - i0 : MR;
    const int nv = (mr + W - 1) / W;
    const int cnt_last = mr - (nv - 1) * W;
    const double* as = a + i0;
    ptrdiff a_step = lda;
    if (ta) {
      // op(A)(i0.., p..) is A(p.., i0..): row r of the strip is a run of A's column i0+r.
      for (i32 r = 0; r < mr; ++r) {
        const double* src = a + at(0, i0 + r, lda);
        for (i32 p = 0; p < kc; ++p) ap[p * MR + r] = src[p];
      }
      as = ap;
      a_step = MR;
    }
    double* cs = c + i0;
    if (cnt_last == W)
      real_rows<V, TB, Scale, true>(nv, as, a_step, n, kc, bp, ldb, alpha, first, beta, cs, ldc,
                                    cnt_last);
    else
      real_rows<V, TB, Scale, false>(nv, as, a_step, n, kc, bp, ldb, alpha, first, beta, cs, ldc,
                                     cnt_last);
  }
}

// One depth chunk p0.. (kc deep) over all columns; `first` applies beta.
template <class V, bool TB, bool Scale>
void real_chunk(i32 m, i32 n, i32 p0, i32 kc, const double* a, i32 lda, bool ta, const double* b,
                i32 ldb, double alpha, bool first, double beta, double* c, i32 ldc, double* ap) {
  // Columns in groups whose chunk of B (about 192 KiB) stays in the second-level cache while
  // every strip of rows passes over it.
  const i32 nc_max = i32(((std::size_t(192) << 10) / (std::size_t(kc) * sizeof(double))) & ~3u);
  for (i32 jc = 0; jc < n; jc += nc_max) {
    const i32 nc = n - jc < nc_max ? n - jc : nc_max;
    real_group<V, TB, Scale>(m, nc, kc, ta ? a + p0 : a + at(0, p0, lda), lda, ta,
                             TB ? b + at(jc, p0, ldb) : b + at(p0, jc, ldb), ldb, alpha, first,
                             beta, c + at(0, jc, ldc), ldc, ap);
  }
}

// The depth left over after a multiple of 4 comes first, as the driver takes it (its clean-up
// kernel folds those terms into beta*C before the register-block kernel adds the rest).
template <class V, bool TB, bool Scale>
void real_cases(i32 m, i32 n, i32 k, const double* a, i32 lda, bool ta, const double* b, i32 ldb,
                double alpha, double beta, double* c, i32 ldc) {
  constexpr int MR = V::kDirectMRV * V::W;
  alignas(64) double ap[MR * kDepth];
  const i32 k_main = k & ~3;
  if (k_main < k)
    real_chunk<V, TB, Scale>(m, n, k_main, k - k_main, a, lda, ta, b, ldb, alpha, true, beta, c,
                             ldc, ap);
  for (i32 p0 = 0; p0 < k_main; p0 += kDepth)
    real_chunk<V, TB, Scale>(m, n, p0, k_main - p0 < kDepth ? k_main - p0 : kDepth, a, lda, ta, b,
                             ldb, alpha, p0 == 0 && k_main == k, beta, c, ldc, ap);
}

// C := alpha.op(A).op(B) + beta.C for m and n multiples of 4 and k at least 4; alpha is not 0,
// and with k not a multiple of 4 it is 1 or -1 or B is transposed (then the driver's clean-up
// kernel forms the terms of the left-over depth as the register-block kernel does).
template <class V>
void real(i32 m, i32 n, i32 k, const double* a, i32 lda, bool ta, const double* b, i32 ldb, bool tb,
          double alpha, double beta, double* c, i32 ldc) {
  const bool scale = alpha != 1.0;
  if (tb)
    (scale ? real_cases<V, true, true> : real_cases<V, true, false>)(m, n, k, a, lda, ta, b, ldb,
                                                                     alpha, beta, c, ldc);
  else
    (scale ? real_cases<V, false, true> : real_cases<V, false, false>)(m, n, k, a, lda, ta, b, ldb,
                                                                       alpha, beta, c, ldc);
}

// ---- COMPLEX(8) ------------------------------------------------------------------------------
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
// A vector a = (ar, ai, ...) and its pair-swapped copy s = (ai, ar, ...) give both parts at once:
// t = a*(br, br) + s*(-bi, bi) for the plain form (the products' signs flipped exactly, so
// x + (-y) rounds as x - y does), a*(br, -br) + s*(bi, bi) with A conjugated and
// a*(br, br) + s*(bi, -bi) with B conjugated. alpha*op(B) is formed only where alpha is not one
// and B is not conjugated; the other cases stay on the blocked driver.

template <class V, int NV, int NW, int FA, int FB, bool Scale, bool Full>
inline void complex_tile(const double* ap, ptrdiff a_step, i32 k, const c16* b, i32 ldb, c16 alpha,
                         bool first, c16 beta, c16* c, i32 ldc, int cnt_last) {
  using vec = typename V::vec;
  constexpr int W = V::W;
  constexpr bool TB = FB != kN;
  const vec re_sign = V::set2(-0.0, 0.0), im_sign = V::set2(0.0, -0.0);
  vec acc[NV][NW];
  const bool zero_beta = beta.re == 0.0 && beta.im == 0.0;
  const bool one_beta = beta.re == 1.0 && beta.im == 0.0;
  const vec bre = V::set1(beta.re), bim = V::flip(V::set1(beta.im), re_sign);
#pragma GCC unroll 8
  for (int j = 0; j < NW; ++j)
#pragma GCC unroll 4
    for (int v = 0; v < NV; ++v) {
      const int cnt = v == NV - 1 && !Full ? cnt_last : W;
      double* cp = &c[at(v * W / 2, j, ldc)].re;
      if (first && zero_beta) {
        acc[v][j] = V::zero();
      } else {
        acc[v][j] = V::load_part(cp, cnt);
        if (first && !one_beta)
          acc[v][j] = V::add(V::mul(bre, acc[v][j]), V::mul(bim, V::swap_pairs(acc[v][j])));
      }
    }
  const c16* bcol[NW];
#pragma GCC unroll 8
  for (int j = 0; j < NW; ++j) bcol[j] = TB ? b + j : b + at(0, j, ldb);
  const ptrdiff b_step = TB ? ptrdiff(ldb) : 1;
  for (i32 p = 0; p < k; ++p, ap += a_step) {
    vec av[NV], sv[NV];
#pragma GCC unroll 4
    for (int v = 0; v < NV; ++v) {
      av[v] = v == NV - 1 && !Full ? V::load_part(ap + v * W, cnt_last) : V::loadu(ap + v * W);
      sv[v] = V::swap_pairs(av[v]);
    }
    const ptrdiff bo = ptrdiff(p) * b_step;
#pragma GCC unroll 8
    for (int j = 0; j < NW; ++j) {
      double br = bcol[j][bo].re, bi = bcol[j][bo].im;
      if constexpr (Scale) {
        const double sr = br, si = bi;
        br = alpha.re * sr - alpha.im * si;
        bi = alpha.re * si + alpha.im * sr;
      }
      vec b1 = V::set1(br), b2 = V::set1(bi);
      if constexpr (FA == kC)
        b1 = V::flip(b1, im_sign);
      else if constexpr (FB == kC)
        b2 = V::flip(b2, im_sign);
      else
        b2 = V::flip(b2, re_sign);
#pragma GCC unroll 4
      for (int v = 0; v < NV; ++v)
        acc[v][j] = V::add(acc[v][j], V::add(V::mul(av[v], b1), V::mul(sv[v], b2)));
    }
  }
#pragma GCC unroll 8
  for (int j = 0; j < NW; ++j)
#pragma GCC unroll 4
    for (int v = 0; v < NV; ++v)
      V::store_part(&c[at(v * W / 2, j, ldc)].re, v == NV - 1 && !Full ? cnt_last : W, acc[v][j]);
}

// One strip of rows over all n columns: NR at a time, then 2, then 1.
template <class V, int NV, int FA, int FB, bool Scale, bool Full>
inline void complex_strip(const double* ap, ptrdiff a_step, i32 n, i32 k, const c16* b, i32 ldb,
                          c16 alpha, bool first, c16 beta, c16* c, i32 ldc, int cnt_last) {
  constexpr int NR = V::kDirectComplexNR;
  constexpr bool TB = FB != kN;
  i32 j0 = 0;
  for (; j0 + NR <= n; j0 += NR)
    complex_tile<V, NV, NR, FA, FB, Scale, Full>(ap, a_step, k, TB ? b + j0 : b + at(0, j0, ldb),
                                                 ldb, alpha, first, beta, c + at(0, j0, ldc), ldc,
                                                 cnt_last);
  if constexpr (NR > 2)
    for (; j0 + 2 <= n; j0 += 2)
      complex_tile<V, NV, 2, FA, FB, Scale, Full>(ap, a_step, k, TB ? b + j0 : b + at(0, j0, ldb),
                                                  ldb, alpha, first, beta, c + at(0, j0, ldc), ldc,
                                                  cnt_last);
  for (; j0 < n; ++j0)
    complex_tile<V, NV, 1, FA, FB, Scale, Full>(ap, a_step, k, TB ? b + j0 : b + at(0, j0, ldb),
                                                ldb, alpha, first, beta, c + at(0, j0, ldc), ldc,
                                                cnt_last);
}

template <class V, int FA, int FB, bool Scale, bool Full>
inline void complex_rows(int nv, const double* as, ptrdiff a_step, i32 n, i32 kc, const c16* bp,
                         i32 ldb, c16 alpha, bool first, c16 beta, c16* cs, i32 ldc, int cnt_last) {
  constexpr int MRV = V::kDirectComplexMRV;
  if (nv == MRV)
    complex_strip<V, MRV, FA, FB, Scale, Full>(as, a_step, n, kc, bp, ldb, alpha, first, beta, cs,
                                               ldc, cnt_last);
  else if (MRV > 2 && nv == 2)
    complex_strip<V, (MRV > 2 ? 2 : 1), FA, FB, Scale, Full>(as, a_step, n, kc, bp, ldb, alpha,
                                                             first, beta, cs, ldc, cnt_last);
  else
    complex_strip<V, 1, FA, FB, Scale, Full>(as, a_step, n, kc, bp, ldb, alpha, first, beta, cs,
                                             ldc, cnt_last);
}

// The strips of rows of one group of columns over one depth chunk; ap is the strip buffer that
// op(A) transposed is copied into (interleaved, as stored: conjugation is in the terms).
template <class V, int FA, int FB, bool Scale>
void complex_group(i32 m, i32 n, i32 kc, const c16* a, i32 lda, const c16* bp, i32 ldb, c16 alpha,
                   bool first, c16 beta, c16* c, i32 ldc, double* ap) {
  constexpr int W = V::W;
  constexpr int MRV = V::kDirectComplexMRV;
  constexpr int MR = MRV * W / 2;  // rows per strip
  for (i32 i0 = 0; i0 < m; i0 += MR) {
    const i32 mr = m - i0 < MR ? m - i0 : MR;
    const int nv = (2 * mr + W - 1) / W;
    const int cnt_last = 2 * mr - (nv - 1) * W;
    const double* as = &a[i0].re;
    ptrdiff a_step = 2 * ptrdiff(lda);
    if constexpr (FA != kN) {
      for (i32 r = 0; r < mr; ++r) {
        const c16* src = a + at(0, i0 + r, lda);
        for (i32 p = 0; p < kc; ++p) {
          ap[2 * (p * MR + r)] = src[p].re;
          ap[2 * (p * MR + r) + 1] = src[p].im;
        }
      }
      as = ap;
      a_step = 2 * MR;
    }
    if (cnt_last == W)
      complex_rows<V, FA, FB, Scale, true>(nv, as, a_step, n, kc, bp, ldb, alpha, first, beta,
                                           c + i0, ldc, cnt_last);
    else
      complex_rows<V, FA, FB, Scale, false>(nv, as, a_step, n, kc, bp, ldb, alpha, first, beta,
                                            c + i0, ldc, cnt_last);
  }
}

template <class V, int FA, int FB, bool Scale>
void complex_cases(i32 m, i32 n, i32 k, const c16* a, i32 lda, const c16* b, i32 ldb, c16 alpha,
                   c16 beta, c16* c, i32 ldc) {
  constexpr int MR = V::kDirectComplexMRV * V::W / 2;
  alignas(64) double ap[2 * MR * kDepth];
  for (i32 p0 = 0; p0 < k; p0 += kDepth) {
    const i32 kc = k - p0 < kDepth ? k - p0 : kDepth;
    const i32 nc_max = i32(((std::size_t(192) << 10) / (std::size_t(kc) * sizeof(c16))) & ~1u);
    for (i32 jc = 0; jc < n; jc += nc_max) {
      const i32 nc = n - jc < nc_max ? n - jc : nc_max;
      complex_group<V, FA, FB, Scale>(m, nc, kc, FA != kN ? a + p0 : a + at(0, p0, lda), lda,
                                      FB != kN ? b + at(jc, p0, ldb) : b + at(p0, jc, ldb), ldb,
                                      alpha, p0 == 0, beta, c + at(0, jc, ldc), ldc, ap);
    }
  }
}

template <class V, int FA, int FB>
void complex_scaled(i32 m, i32 n, i32 k, const c16* a, i32 lda, const c16* b, i32 ldb, c16 alpha,
                    c16 beta, c16* c, i32 ldc) {
  if (alpha.re == 1.0 && alpha.im == 0.0)
    complex_cases<V, FA, FB, false>(m, n, k, a, lda, b, ldb, alpha, beta, c, ldc);
  else if constexpr (FB != kC)
    complex_cases<V, FA, FB, true>(m, n, k, a, lda, b, ldb, alpha, beta, c, ldc);
}

// C := alpha.op(A).op(B) + beta.C for m, n and k even (at least 4), forms fa and fb (kN, kT, kC);
// false (nothing done) for the cases left to the blocked driver: both operands conjugated, or B
// conjugated with alpha other than one.
template <class V>
bool complex(int fa, int fb, i32 m, i32 n, i32 k, const c16* a, i32 lda, const c16* b, i32 ldb,
             c16 alpha, c16 beta, c16* c, i32 ldc) {
  const bool alpha_one = alpha.re == 1.0 && alpha.im == 0.0;
  if ((fa == kC && fb == kC) || (fb == kC && !alpha_one)) return false;
  using fn = void (*)(i32, i32, i32, const c16*, i32, const c16*, i32, c16, c16, c16*, i32);
  static constexpr fn table[3][3] = {
      {complex_scaled<V, kN, kN>, complex_scaled<V, kN, kT>, complex_scaled<V, kN, kC>},
      {complex_scaled<V, kT, kN>, complex_scaled<V, kT, kT>, complex_scaled<V, kT, kC>},
      {complex_scaled<V, kC, kN>, complex_scaled<V, kC, kT>, nullptr}};
  table[fa][fb](m, n, k, a, lda, b, ldb, alpha, beta, c, ldc);
  return true;
}

}  // namespace yla::gemm::direct
