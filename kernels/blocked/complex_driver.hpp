// The template of the blocked COMPLEX(8) and COMPLEX(4) GEMM drivers.
//
// The blocked COMPLEX(8)/COMPLEX(4) GEMM driver, C := alpha.op(A).op(B) + beta.C with op(X)
// one of X, X**T and X**H; one template for both precisions (pp_zgemm.cpp and pp_cgemm.cpp stamp
// it with their routines).
//
// The block loops are those of the real driver (real_driver.hpp) on 2 by 2 tiles: m, n and k
// are split into even parts, covered by the register-block kernel of the case, and at most one
// odd row m, column n and depth step k. Those are computed with the matrix-vector, rank-1, axpy
// and dot kernels and with loops of the driver's own, interleaved with the blocks: the depth
// step k comes first for the main part and the column strip and last for the row strip and the
// corner. alpha goes with the staged B, or with the staged A when B is conjugated (case cc runs
// the tc kernel on alpha * conj(A)).
//
// The driver's own products x*y are (xr*yr - xi*yi, xr*yi + xi*yr), each product and sum
// rounded to double; in COMPLEX(4) the products of single-precision parts are exact and each
// part is rounded once more to single, and sums are single-precision additions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/blocked/scalar_blocks.hpp"
#include "kernels/blocked/simd_tables.hpp"
#include "kernels/level12/level12.hpp"

namespace yla::gemm {

template <class R>
struct complex_routines {
  using T = complex_of<R>;
  void (*scal)(const i32*, const T*, T*, const i32*);
  void (*stage)(T*, i32, const T*, i32, i32, i32, const T*, i32);
  void (*back)(T*, i32, const T*, i32, i32, i32);
  void (*kernel[8])(i32, i32, i32, const T*, i32, const T*, i32, T*, i32, T*,
                    i32);  // nn nt tn tt cn ct nc tc
  void (*axpy)(const i32*, const T*, const T*, const i32*, T*, const i32*);
  void (*dotu)(T*, const i32*, const T*, const i32*, const T*, const i32*);
  void (*dotc)(T*, const i32*, const T*, const i32*, const T*, const i32*);
  void (*gemv)(const char*, const i32*, const i32*, const T*, const T*, const i32*, const T*,
               const i32*, const T*, T*, const i32*, std::size_t);
  void (*geru)(const i32*, const i32*, const T*, const T*, const i32*, const T*, const i32*, T*,
               const i32*);
  void (*gerc)(const i32*, const i32*, const T*, const T*, const i32*, const T*, const i32*, T*,
               const i32*);
  bool single;
  int align_tries;  // elements tested for the 64-byte aligned start
};

// Elements of the largest layout plus the elements skipped before the aligned start.
template <class R>
constexpr std::size_t complex_work_elements = sizeof(R) == 8 ? 81645 + 4 : 179176 + 8;

template <class R>
inline complex_of<R> cmul(complex_of<R> x, complex_of<R> y) {
  return {cross(x.re, y.re, x.im, y.im, true), cross(x.re, y.im, x.im, y.re, false)};
}
template <class R>
inline complex_of<R> cadd(complex_of<R> x, complex_of<R> y) {
  return {R(x.re + y.re), R(x.im + y.im)};
}
template <class R>
inline complex_of<R> cconj(complex_of<R> x) {
  return {x.re, -x.im};
}
template <class R>
inline bool cequal(complex_of<R> x, R re, R im) {
  return x.re == re && x.im == im;
}

template <class R>
void complex_driver(const complex_routines<R>& rt, const char* transa, const char* transb,
                    const i32* pm, const i32* pn, const i32* pk, const complex_of<R>* alpha,
                    const complex_of<R>* a, const i32* lda, const complex_of<R>* b, const i32* ldb,
                    const complex_of<R>* beta, complex_of<R>* c, const i32* ldc) {
  using T = complex_of<R>;
  static const T one = {R(1), R(0)};
  static const i32 inc1 = 1;
  const i32 m = *pm, n = *pn, k = *pk;
  const T al = *alpha, be = *beta;
  const bool alpha_zero = cequal(al, R(0), R(0)), beta_zero = cequal(be, R(0), R(0));
  const bool beta_one = cequal(be, R(1), R(0));
  if (m == 0 || n == 0) return;
  if ((alpha_zero || k == 0) && beta_one) return;
  auto C = [&](i32 i, i32 j) -> T& { return c[at(i - 1, j - 1, *ldc)]; };
  if (alpha_zero) {
    for (i32 j = 1; j <= n; ++j) {
      if (beta_zero) {
        for (i32 i = 1; i <= m; ++i) C(i, j) = {R(0), R(0)};
      } else {
        rt.scal(pm, beta, &C(1, j), &inc1);
      }
    }
    return;
  }
  auto form = [](char x) { return x == 'N' || x == 'n' ? kN : x == 'T' || x == 't' ? kT : kC; };
  const int fa = form(transa[0]), fb = form(transb[0]);
  // Caller's A and B by position in op(A) (row i, depth p) and op(B) (depth p, column j),
  // 1-based, and their values with the conjugation of the case.
  auto A = [&](i32 i, i32 p) {
    return fa == kN ? a + at(i - 1, p - 1, *lda) : a + at(p - 1, i - 1, *lda);
  };
  auto B = [&](i32 p, i32 j) {
    return fb == kN ? b + at(p - 1, j - 1, *ldb) : b + at(j - 1, p - 1, *ldb);
  };
  auto opA = [&](i32 i, i32 p) { return fa == kC ? cconj(*A(i, p)) : *A(i, p); };
  auto opB = [&](i32 p, i32 j) { return fb == kC ? cconj(*B(p, j)) : *B(p, j); };

  if (m < 2 || n < 2 || k < 2) {
    for (i32 j = 1; j <= n; ++j) {
      if (fa == kN) {
        for (i32 i = 1; i <= m; ++i) {
          if (beta_zero)
            C(i, j) = {R(0), R(0)};
          else if (!beta_one)
            C(i, j) = cmul(be, C(i, j));
        }
        for (i32 l = 1; l <= k; ++l) {
          const T bv = opB(l, j);
          if (bv.re == R(0) && bv.im == R(0)) continue;
          const T t = cmul(al, bv);
          for (i32 i = 1; i <= m; ++i) C(i, j) = cadd(C(i, j), cmul(t, *A(i, l)));
        }
      } else {
        for (i32 i = 1; i <= m; ++i) {
          T s = {R(0), R(0)};
          for (i32 l = 1; l <= k; ++l) s = cadd(s, cmul(opA(i, l), opB(l, j)));
          C(i, j) = beta_zero ? cmul(al, s) : cadd(cmul(al, s), cmul(be, C(i, j)));
        }
      }
    }
    return;
  }

  const i32 m_main = m & ~1, n_main = n & ~1, k_main = k & ~1;
  const i32 mr = m - m_main, nr = n - n_main, kr = k - k_main;
  const block_sizes bs =
      clip(complex_blocks(rt.single, fb == kN, __f___qv_zhr_get_chip_cache_()), m, n, k, 2);
  const i32 MB = bs.mb, KB = bs.kb, NB = bs.nb;
  // Kernel of the case (cc runs tc on the conjugated A) and the staging of A and B.
  const int slot = fa == kC   ? (fb == kC ? 7 : 4 + (fb == kT))
                   : fb == kC ? 6 + (fa == kT)
                              : 2 * fa + fb;
  const T* const a_factor = fb == kC ? alpha : &one;
  const T* const b_factor = fb == kC ? &one : alpha;
  const i32 a_conj = fa == kC && fb == kC;

  T gemm_work[complex_work_elements<R>];
  T* const a_panel = aligned_start(gemm_work, rt.align_tries);
  T* const b_panel = a_panel + ptrdiff(MB) * KB;
  T* const c_block = b_panel + ptrdiff(KB) * NB;
  T* const fringe1 = c_block + ptrdiff(MB) * NB;
  T* const fringe2 = fringe1 + (fa == kN ? MB : KB);
  T* const c_row_strip = fringe2 + (fb == kN ? KB : NB);
  T* const c_col_strip = c_row_strip + NB;
  T* const c_corner = c_col_strip + MB;
  T* const a_depth_strip = fringe1;  // A as stored: A(ii.., k)
  T* const a_row_strip = fringe1;    // otherwise: A(kk.., m)
  T* const b_col_strip = fringe2;    // B as stored: alpha * B(kk.., n)
  T* const b_depth_strip = fringe2;  // otherwise: B(jj.., k)
  const i32 lda_panel = fa == kN ? MB : KB, ldb_panel = fb == kN ? KB : NB;
  const char* const a_letter = fa == kN ? "N" : fa == kT ? "T" : "C";

  auto beta_times = [&](const T& x) { return beta_zero ? T{R(0), R(0)} : cmul(be, x); };
  const bool direct = current_variants() != nullptr;
  const bool alpha_one = cequal(al, R(1), R(0));
  i32 ib = 0, jb = 0, kb = 0;

  // No depth left over and SIMD kernels: the main part takes the same sums with fewer passes
  // over memory. C(1:m_main, 1:n_main) takes beta*C in place, exactly as c_block would (zeros
  // without reading C when beta is 0), then every depth block adds its terms in place, in
  // increasing depth; A and B go through their panels only when a factor other than one or a
  // conjugation must be applied to them. The block loops below then do only the odd row and
  // column.
  const bool in_place = direct && kr == 0;
  if (in_place) {
    if (!beta_one)
      for (i32 j = 1; j <= n_main; ++j)
        for (i32 i = 1; i <= m_main; ++i) C(i, j) = beta_times(C(i, j));
    const bool stage_a = fb == kC && (a_conj || !alpha_one);
    const bool stage_b = fb != kC && !alpha_one;
    // COMPLEX(8) sums pass from one depth block to the next unrounded, so without staging the
    // blocks may be as deep as the kernels take.
    const i32 depth = !rt.single && !stage_a && !stage_b ? fast::kMaxComplexDepth : KB;
    for (i32 jj = 1; jj <= n_main; jj += NB) {
      jb = NB < n_main - jj + 1 ? NB : n_main - jj + 1;
      for (i32 kk = 1; kk <= k; kk += depth) {
        kb = depth < k - kk + 1 ? depth : k - kk + 1;
        const T* bb = B(kk, jj);
        i32 ldbb = *ldb;
        if (stage_b) {
          if (fb == kN)
            rt.stage(b_panel, KB, bb, *ldb, kb, jb, b_factor, 0);
          else
            rt.stage(b_panel, NB, bb, *ldb, jb, kb, b_factor, 0);
          bb = b_panel;
          ldbb = ldb_panel;
        }
        for (i32 ii = 1; ii <= m_main; ii += stage_a ? MB : m_main) {
          ib = stage_a && MB < m_main - ii + 1 ? MB : m_main - ii + 1;
          const T* aa = A(ii, kk);
          i32 ldaa = *lda;
          if (stage_a) {
            if (fa == kN)
              rt.stage(a_panel, MB, aa, *lda, ib, kb, a_factor, a_conj);
            else
              rt.stage(a_panel, KB, aa, *lda, kb, ib, a_factor, a_conj);
            aa = a_panel;
            ldaa = lda_panel;
          }
          rt.kernel[slot](ib, jb, kb, aa, ldaa, bb, ldbb, &C(ii, jj), *ldc, nullptr, 0);
        }
      }
    }
    if (mr == 0 && nr == 0) return;
  }
  T t, d, s;
  int corner_pending = 1;
  int col_strip_pending = nr == 1;
  int row_strip_pending = mr == 1;
  if (mr == 1 && nr == 1) *c_corner = beta_times(C(m, n));

  for (i32 jj = 1; jj <= n_main; jj += NB) {
    jb = NB < n_main - jj + 1 ? NB : n_main - jj + 1;
    if (mr == 1) {
      for (i32 cc = 1; cc <= jb; ++cc) c_row_strip[cc - 1] = beta_times(C(m, jj + cc - 1));
      row_strip_pending = 1;
    }
    for (i32 ii = 1; ii <= m_main; ii += MB) {
      ib = MB < m_main - ii + 1 ? MB : m_main - ii + 1;
      if (in_place && !col_strip_pending && !row_strip_pending) break;
      if (!in_place) rt.stage(c_block, MB, &C(ii, jj), *ldc, ib, jb, beta, 0);
      if (col_strip_pending) rt.stage(c_col_strip, MB, &C(ii, n), *ldc, ib, 1, beta, 0);

      // Depth step k: a rank-1 update of c_block and an axpy into the column strip (own loops
      // where A is conjugated).
      if (kr == 1) {
        if (fa == kN) rt.stage(a_depth_strip, MB, A(ii, k), *lda, ib, 1, a_factor, 0);
        if (fb != kN) rt.stage(b_depth_strip, NB, B(k, jj), *ldb, jb, 1, b_factor, 0);
        if (fa == kC) {
          for (i32 cc = 1; cc <= jb; ++cc) {
            t = fb == kN   ? cmul(al, *B(k, jj + cc - 1))
                : fb == kT ? b_depth_strip[cc - 1]
                           : cmul(al, cconj(b_depth_strip[cc - 1]));
            for (i32 r = 1; r <= ib; ++r)
              c_block[at(r - 1, cc - 1, MB)] =
                  cadd(c_block[at(r - 1, cc - 1, MB)], cmul(t, opA(ii + r - 1, k)));
          }
        } else {
          const T* x = fa == kN ? a_depth_strip : A(ii, k);
          const i32* incx = fa == kN ? &inc1 : lda;
          const T* y = fb == kN ? B(k, jj) : b_depth_strip;
          const i32* incy = fb == kN ? ldb : &inc1;
          const T* f = fb == kN || (fb == kC && fa == kT) ? alpha : &one;
          (fb == kC ? rt.gerc : rt.geru)(&ib, &jb, f, x, incx, y, incy, c_block, &MB);
        }
        if (col_strip_pending) {
          t = fa == kN && fb == kC ? opB(k, n) : cmul(al, opB(k, n));
          if (fa == kC) {
            for (i32 r = 1; r <= ib; ++r)
              c_col_strip[r - 1] = cadd(c_col_strip[r - 1], cmul(t, opA(ii + r - 1, k)));
          } else {
            rt.axpy(&ib, &t, fa == kN ? a_depth_strip : A(ii, k), fa == kN ? &inc1 : lda,
                    c_col_strip, &inc1);
          }
        }
      }

      for (i32 kk = 1; kk <= k_main; kk += KB) {
        kb = KB < k_main - kk + 1 ? KB : k_main - kk + 1;
        // The SIMD kernels copy their operands themselves: where no fringe step reads a panel
        // and it is staged times one (a plain copy), they take A or B in place.
        const bool stage_a =
            in_place ? col_strip_pending != 0 : !direct || col_strip_pending || a_factor != &one;
        const bool stage_b = in_place
                                 ? row_strip_pending != 0
                                 : !direct || row_strip_pending || (b_factor != &one && !alpha_one);
        if (stage_a) {
          if (fa == kN)
            rt.stage(a_panel, MB, A(ii, kk), *lda, ib, kb, a_factor, a_conj);
          else
            rt.stage(a_panel, KB, A(ii, kk), *lda, kb, ib, a_factor, a_conj);
        }
        if (stage_b) {
          if (fb == kN)
            rt.stage(b_panel, KB, B(kk, jj), *ldb, kb, jb, b_factor, 0);
          else
            rt.stage(b_panel, NB, B(kk, jj), *ldb, jb, kb, b_factor, 0);
        }
        if (!in_place)
          rt.kernel[slot](ib, jb, kb, stage_a ? a_panel : A(ii, kk), stage_a ? lda_panel : *lda,
                          stage_b ? b_panel : B(kk, jj), stage_b ? ldb_panel : *ldb, c_block, MB,
                          &C(ii, jj), kk + kb - 1 >= k_main ? *ldc : 0);

        // The column strip's share: a matrix-vector product on a_panel, or an own sum when B
        // is conjugated.
        auto a_pan = [&](i32 r, i32 q) {
          return fa == kN ? a_panel[at(r - 1, q - 1, MB)] : a_panel[at(q - 1, r - 1, KB)];
        };
        auto b_pan = [&](i32 q, i32 cc) {
          return fb == kN ? b_panel[at(q - 1, cc - 1, KB)] : b_panel[at(cc - 1, q - 1, NB)];
        };
        if (col_strip_pending) {
          if (fb == kC) {
            for (i32 r = 1; r <= ib; ++r) {
              s = {R(0), R(0)};
              for (i32 q = 1; q <= kb; ++q) s = cadd(s, cmul(a_pan(r, q), opB(kk + q - 1, n)));
              c_col_strip[r - 1] = cadd(c_col_strip[r - 1], s);
            }
          } else {
            const T* x = B(kk, n);
            const i32* incx = ldb;
            const T* f = alpha;
            if (fb == kN) {
              rt.stage(b_col_strip, KB, x, *ldb, kb, 1, alpha, 0);
              x = b_col_strip;
              incx = &inc1;
              f = &one;
            }
            if (fa == kN)
              rt.gemv(a_letter, &ib, &kb, f, a_panel, &lda_panel, x, incx, &one, c_col_strip, &inc1,
                      1);
            else
              rt.gemv(a_letter, &kb, &ib, f, a_panel, &lda_panel, x, incx, &one, c_col_strip, &inc1,
                      1);
          }
        }
        // The row strip's share: on b_panel, with row m of A read in place (A as stored) or
        // staged in a_row_strip.
        if (row_strip_pending) {
          const T* ax = A(m, kk);
          const i32* incax = lda;
          if (fa != kN) {
            rt.stage(a_row_strip, KB, ax, *lda, kb, 1, a_factor, a_conj);
            ax = a_row_strip;
            incax = &inc1;
          }
          if (fb == kC || fa == kC) {
            for (i32 cc = 1; cc <= jb; ++cc) {
              s = {R(0), R(0)};
              for (i32 q = 1; q <= kb; ++q) {
                const T av = fa == kN ? *A(m, kk + q - 1) : a_row_strip[q - 1];
                if (fb == kC)
                  s = cadd(s, cmul(av, cconj(b_pan(q, cc))));
                else
                  s = cadd(s, cmul(cconj(av), b_pan(q, cc)));
              }
              c_row_strip[cc - 1] =
                  cadd(c_row_strip[cc - 1], fa == kN && fb == kC ? cmul(al, s) : s);
            }
          } else if (fb == kN) {
            rt.gemv("T", &kb, &jb, &one, b_panel, &KB, ax, incax, &one, c_row_strip, &inc1, 1);
          } else {
            rt.gemv("N", &jb, &kb, &one, b_panel, &NB, ax, incax, &one, c_row_strip, &inc1, 1);
          }
          // The corner's share: one dot product of row m and column n over this depth block.
          if (col_strip_pending && corner_pending) {
            const T* bx = fb == kN ? b_col_strip : B(kk, n);
            const i32* incbx = fb == kN ? &inc1 : ldb;
            if (fb == kC)
              rt.dotc(&d, &kb, bx, incbx, ax, incax);
            else
              (fa == kC ? rt.dotc : rt.dotu)(&d, &kb, ax, incax, bx, incbx);
            const bool scale = fb == kC ? fa == kN : fb == kT;
            *c_corner = cadd(*c_corner, scale ? cmul(al, d) : d);
          }
        }
      }

      if (col_strip_pending) rt.back(&C(ii, n), *ldc, c_col_strip, MB, ib, 1);
      if (row_strip_pending) {
        // Depth step k of the corner and of the row strip, after their depth blocks.
        const T amk = kr == 1 ? opA(m, k) : T{};
        if (col_strip_pending && corner_pending) {
          if (kr == 1)
            *c_corner = cadd(*c_corner, fb == kC ? cmul(cmul(al, amk), opB(k, n))
                                                 : cmul(amk, cmul(al, opB(k, n))));
          C(m, n) = *c_corner;
          corner_pending = 0;
        }
        if (kr == 1) {
          if (fb == kC) {
            t = cmul(al, amk);
            for (i32 cc = 1; cc <= jb; ++cc)
              c_row_strip[cc - 1] =
                  cadd(c_row_strip[cc - 1], cmul(t, cconj(b_depth_strip[cc - 1])));
          } else if (fb == kT) {
            t = amk;
            rt.axpy(&jb, &t, b_depth_strip, &inc1, c_row_strip, &inc1);
          } else {
            t = cmul(al, amk);
            rt.axpy(&jb, &t, B(k, jj), ldb, c_row_strip, &inc1);
          }
        }
        rt.back(&C(m, jj), *ldc, c_row_strip, 1, 1, jb);
        row_strip_pending = 0;
      }
    }
    col_strip_pending = 0;
  }
}

}  // namespace yla::gemm
