// Scalar reference panel copies and register-block kernels of the blocked GEMM.
//
// Scalar reference forms of the blocked GEMM building blocks: the panel copies and the register-
// block kernels (the block sizes are in block_sizes.hpp). The SIMD kernels (simd_blocks.hpp) must
// give the same bits as these on every input.
//
// Register-block kernel contract (real and complex):
//   c_out(i, j) := c_in(i, j) + sum over p = 0..k-1 of op(A)(i, p) * op(B)(p, j)
// for an m by n block, each element one running sum that starts from c_in and adds its k terms
// in increasing p:
//   DO j0 = 0, n-1, T             (tiles of T = 4 real or 2 complex columns)
//     DO i0 = 0, m-1, T           (tiles of T rows)
//       s = c_in(tile)            (widened exactly to double for REAL(4)/COMPLEX(4))
//       DO p = 0, k-1:  s(i, j) = s(i, j) + op(A)(i, p) * op(B)(p, j)
//       c_out(tile) = s           (rounded once to single for REAL(4)/COMPLEX(4))
// The sums are kept in double; a product of two single-precision values is exact in double, and
// a complex term is t.re = (ar*br) -+ (ai*bi), t.im = (ai*br) +- (ar*bi) with each product and
// each sum rounded to double. Nothing is fused. ldc_out <= 0 sends the results back into c_in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/complex_arith.hpp"
#include "common/kinds.hpp"
#include "kernels/blocked/block_sizes.hpp"

namespace yla::blocked {

using ptrdiff = std::ptrdiff_t;

// Offset of element (r, c) of a column-major block with leading dimension ld.
inline ptrdiff at(i32 r, i32 c, i32 ld) {
  return ptrdiff(r) + ptrdiff(c) * ptrdiff(ld);
}

// ---- Panel copies ---------------------------------------------------------------------------

template <class T>
inline void ram_to_cache(T* dst, i32 lddst, const T* src, i32 ldsrc, i32 rows, i32 cols,
                         const T* factor) {
  if (rows <= 0 || cols <= 0) return;
  const T f = *factor;
  for (i32 c = 0; c < cols; ++c, dst += lddst, src += ldsrc) {
    if (f == T(0)) {
      for (i32 r = 0; r < rows; ++r) dst[r] = T(0);
    } else {
      for (i32 r = 0; r < rows; ++r) dst[r] = src[r] * f;
    }
  }
}

template <class R>
inline void ram_to_cache(complex_of<R>* dst, i32 lddst, const complex_of<R>* src, i32 ldsrc,
                         i32 rows, i32 cols, const complex_of<R>* factor, i32 conj_flag) {
  if (rows <= 0 || cols <= 0) return;
  const complex_of<R> f = *factor;
  const bool zero = cplx::is_zero(f), one = cplx::is_one(f);
  for (i32 c = 0; c < cols; ++c, dst += lddst, src += ldsrc) {
    for (i32 r = 0; r < rows; ++r) {
      if (zero) {
        dst[r] = {R(0), R(0)};
      } else if (one) {
        dst[r] = conj_flag ? complex_of<R>{src[r].re, R(0) - src[r].im} : src[r];
      } else if (conj_flag) {
        dst[r] = cplx::narrow<R>(cplx::mulc<double>(src[r], f));  // f * conj(src)
      } else {
        dst[r] = cplx::product(f, src[r]);
      }
    }
  }
}

template <class T>
inline void cache_to_ram(T* dst, i32 lddst, const T* src, i32 ldsrc, i32 rows, i32 cols) {
  if (rows <= 0 || cols <= 0) return;
  for (i32 c = 0; c < cols; ++c, dst += lddst, src += ldsrc)
    for (i32 r = 0; r < rows; ++r) dst[r] = src[r];
}

// ---- Register-block kernels -----------------------------------------------------------------

// Operand forms: as stored, transposed, conjugate-transposed.
enum form : int { kN = 0, kT = 1, kC = 2 };

// Address of op(X)(i, p) for an operand stored as is (x[i + p*ld]) or transposed (x[p + i*ld]).
template <class T>
inline const T* op_at(const T* x, i32 ld, bool trans, i32 i, i32 p) {
  return trans ? x + at(p, i, ld) : x + at(i, p, ld);
}

template <class T, int FA, int FB>
inline void block_real(i32 m, i32 n, i32 k, const T* a, i32 lda, const T* b, i32 ldb, T* c_in,
                       i32 ldc_in, T* c_out, i32 ldc_out) {
  if (m <= 0 || n <= 0 || k <= 0) return;
  if (ldc_out <= 0) {
    c_out = c_in;
    ldc_out = ldc_in;
  }
  for (i32 j0 = 0; j0 < n; j0 += 4) {
    const i32 nw = n - j0 < 4 ? n - j0 : 4;
    for (i32 i0 = 0; i0 < m; i0 += 4) {
      const i32 mw = m - i0 < 4 ? m - i0 : 4;
      double s[4][4];
      for (i32 j = 0; j < nw; ++j)
        for (i32 i = 0; i < mw; ++i) s[j][i] = double(c_in[at(i0 + i, j0 + j, ldc_in)]);
      for (i32 p = 0; p < k; ++p)
        for (i32 j = 0; j < nw; ++j) {
          const double bv = double(*op_at(b, ldb, FB != kN, p, j0 + j));
          for (i32 i = 0; i < mw; ++i)
            s[j][i] = s[j][i] + double(*op_at(a, lda, FA != kN, i0 + i, p)) * bv;
        }
      for (i32 j = 0; j < nw; ++j)
        for (i32 i = 0; i < mw; ++i) c_out[at(i0 + i, j0 + j, ldc_out)] = T(s[j][i]);
    }
  }
}

// One complex term op(A)(i, p) * op(B)(p, j) in double precision, conjugating A (FA == kC) or
// B (FB == kC); a * conj(b) is formed as conj(b) * a.
template <int FA, int FB, class R>
inline complex_of<double> complex_term(const complex_of<R>& a, const complex_of<R>& b) {
  if constexpr (FA == kC)
    return cplx::mulc<double>(a, b);
  else if constexpr (FB == kC)
    return cplx::mulc<double>(b, a);
  else
    return cplx::mul<double>(a, b);
}

template <class R, int FA, int FB>
inline void block_complex(i32 m, i32 n, i32 k, const complex_of<R>* a, i32 lda,
                          const complex_of<R>* b, i32 ldb, complex_of<R>* c_in, i32 ldc_in,
                          complex_of<R>* c_out, i32 ldc_out) {
  if (m <= 0 || n <= 0 || k <= 0) return;
  if (ldc_out <= 0) {
    c_out = c_in;
    ldc_out = ldc_in;
  }
  for (i32 j0 = 0; j0 < n; j0 += 2) {
    const i32 nw = n - j0 < 2 ? n - j0 : 2;
    for (i32 i0 = 0; i0 < m; i0 += 2) {
      const i32 mw = m - i0 < 2 ? m - i0 : 2;
      double sr[2][2], si[2][2];
      for (i32 j = 0; j < nw; ++j)
        for (i32 i = 0; i < mw; ++i) {
          const complex_of<R>& v = c_in[at(i0 + i, j0 + j, ldc_in)];
          sr[j][i] = double(v.re);
          si[j][i] = double(v.im);
        }
      for (i32 p = 0; p < k; ++p)
        for (i32 j = 0; j < nw; ++j) {
          const complex_of<R>& bv = *op_at(b, ldb, FB != kN, p, j0 + j);
          for (i32 i = 0; i < mw; ++i) {
            const complex_of<double> t =
                complex_term<FA, FB>(*op_at(a, lda, FA != kN, i0 + i, p), bv);
            sr[j][i] = sr[j][i] + t.re;
            si[j][i] = si[j][i] + t.im;
          }
        }
      for (i32 j = 0; j < nw; ++j)
        for (i32 i = 0; i < mw; ++i)
          c_out[at(i0 + i, j0 + j, ldc_out)] = {R(sr[j][i]), R(si[j][i])};
    }
  }
}

// Packs the kf + k by n block of op(B) (B stored transposed when tb) whose first kf depth steps
// are those at bf and the next k those at b, times alpha, each product rounded to T as the panel
// copy rounds it (scale false: B as it is), widened to double, for the SIMD kernels: tiles of nr
// columns, then one of 4, then single columns, as the kernels take them; tile j0 of width w holds
// op(B)(p, j0 + j) at bp[j0*(kf + k) + p*w + j]. A depth step of a tile at a time, so that B
// stored transposed is read along its rows; the lines kPackAhead steps on are asked for on the
// way (B's columns, stored as is, every eighth step).
inline constexpr i32 kPackAhead = 16;
template <class T>
inline void pack_b(i32 kf, const T* bf, i32 k, const T* b, i32 n, i32 ldb, bool tb, T alpha,
                   bool scale, double* bp, int nr) {
  const i32 kt = kf + k;
  for (i32 j0 = 0; j0 < n;) {
    const i32 w = n - j0 >= nr ? nr : n - j0 >= 4 ? 4 : 1;
    double* d = bp + ptrdiff(j0) * kt;
    for (i32 p = 0; p < kt; ++p, d += w) {
      const T* const x = p < kf ? bf : b;
      const i32 q = p < kf ? p : p - kf;
      if (q + kPackAhead < (p < kf ? kf : k)) {
        if (tb)
          __builtin_prefetch(x + at(j0, q + kPackAhead, ldb));
        else if (q % 8 == 0)
          for (i32 j = 0; j < w; ++j) __builtin_prefetch(x + at(q + kPackAhead, j0 + j, ldb));
      }
      for (i32 j = 0; j < w; ++j) {
        const T v = tb ? x[at(j0 + j, q, ldb)] : x[at(q, j0 + j, ldb)];
        d[j] = double(scale ? T(v * alpha) : v);
      }
    }
    j0 += w;
  }
}

// The first of the first `tries` elements of w that lies on a 64-byte boundary (w itself,
// stepped `tries` elements on, when none does).
template <class T>
inline T* aligned_start(T* w, int tries) {
  for (int i = 0; i < tries; ++i)
    if ((reinterpret_cast<std::uintptr_t>(w + i) & 63) == 0) return w + i;
  return w + tries;
}

}  // namespace yla::blocked
