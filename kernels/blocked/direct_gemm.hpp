// The unstaged REAL(8) GEMM path: C := alpha.op(A).op(B) + beta.C computed straight from the
// caller's arrays, without the blocked driver's work array, for the products that the driver
// would cover with its main part alone (m, n and k multiples of 4, each at least 4). Written
// once over a vector type V (AVX2 or AVX-512 doubles) and compiled in one file per instruction
// set; the entry point chooses it (direct_gemm.cpp).
//
// Every element gets the driver's sum, bit for bit:
//
//   c = beta*C(i,j)            (0 without reading C when beta is 0; C as it is when beta is 1)
//   DO p = 1, k                (increasing depth, one rounded multiply, then one rounded add)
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

template <class V, bool TB, bool Scale>
void real_cases(i32 m, i32 n, i32 k, const double* a, i32 lda, bool ta, const double* b, i32 ldb,
                double alpha, double beta, double* c, i32 ldc) {
  constexpr int W = V::W;
  constexpr int MRV = V::kDirectMRV;
  constexpr int MR = MRV * W;
  alignas(64) double ap[MR * kDepth];
  for (i32 p0 = 0; p0 < k; p0 += kDepth) {
    const i32 kc = k - p0 < kDepth ? k - p0 : kDepth;
    const bool first = p0 == 0;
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
}

// C := alpha.op(A).op(B) + beta.C for m, n and k multiples of 4 (at least 4); alpha is not 0.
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

}  // namespace yla::gemm::direct
