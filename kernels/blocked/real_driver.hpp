// The template of the blocked REAL(8) and REAL(4) GEMM drivers.
//
// The blocked REAL(8)/REAL(4) GEMM driver, C := alpha.op(A).op(B) + beta.C, one template for
// both precisions (pp_dgemm.cpp and pp_sgemm.cpp stamp it with their routines).
//
// The dimensions are split into multiples of 4 (m_main, n_main, k_main), covered by the
// register-block kernel of the transposition case, and the 0 to 3 rows, columns and depth steps
// left over (mr, nr, kr), handed to the clean-up kernel of the case. Blocks are staged in the
// stack work array: C times beta, A times 1, B times alpha; a row block's sums stay in c_block
// across its depth blocks and the last depth block stores straight into C.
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
// depth fringe first, the row strip and the corner last. The column strip is worked on during
// the first column block, the row strip of each column block during its first row block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/cleanup/cleanup.hpp"
#include "kernels/level12/level12.hpp"
#include "kernels/blocked/scalar_blocks.hpp"
#include "kernels/blocked/simd_tables.hpp"

namespace yla::gemm {

// What a precision supplies: its element, its routines and the size of its work array.
template <class T>
struct real_routines {
  void (*scal)(const i32*, const T*, T*, const i32*);
  void (*stage)(T*, i32, const T*, i32, i32, i32, const T*);
  void (*back)(T*, i32, const T*, i32, i32, i32);
  void (*kernel[4])(i32, i32, i32, const T*, i32, const T*, i32, T*, i32, T*, i32);  // nn nt tn tt
  yla_clean_kernel<T>* clean[4];
  bool single;
  int align_tries;  // elements tested for the 64-byte aligned start
};

// Elements of the largest layout (case tn at 256/200/288 for REAL(8), nn at 384/256/384 for
// REAL(4)) plus the elements skipped before the aligned start.
template <class T>
constexpr std::size_t real_work_elements = sizeof(T) == 8 ? 185376 + 8 : 348312 + 16;

template <class T>
void real_driver(const real_routines<T>& rt, const char* transa, const char* transb, const i32* pm,
                 const i32* pn, const i32* pk, const T* alpha, const T* a, const i32* lda,
                 const T* b, const i32* ldb, const T* beta, T* c, const i32* ldc) {
  static const T one = T(1);
  static const i32 three = 3, inc1 = 1;
  const i32 m = *pm, n = *pn, k = *pk;
  const T al = *alpha, be = *beta;
  if (m == 0 || n == 0) return;
  if ((al == T(0) || k == 0) && be == T(1)) return;
  if (al == T(0) || k == 0) {
    for (i32 j = 0; j < n; ++j) {
      T* col = c + at(0, j, *ldc);
      if (be == T(0)) {
        for (i32 i = 0; i < m; ++i) col[i] = T(0);
      } else {
        rt.scal(pm, beta, col, &inc1);
      }
    }
    return;
  }
  const bool ta = !(transa[0] == 'N' || transa[0] == 'n');
  const bool tb = !(transb[0] == 'N' || transb[0] == 'n');
  const int cs = 2 * ta + tb;
  yla_clean_kernel<T>* const clean = rt.clean[cs];
  if (m < 4 || n < 4 || k < 4) {
    clean(pm, pn, pk, alpha, a, lda, b, ldb, beta, c, ldc);
    return;
  }

  const i32 m_main = m & ~3, n_main = n & ~3, k_main = k & ~3;
  const i32 mr = m - m_main, nr = n - n_main, kr = k - k_main;
  const block_sizes bs =
      clip(real_blocks(rt.single, cs, __f___qv_zhr_get_chip_cache_()), m, n, k, 4);
  const i32 MB = bs.mb, KB = bs.kb, NB = bs.nb;

  T gemm_work[real_work_elements<T>];
  T* const a_panel = aligned_start(gemm_work, rt.align_tries);
  T* const b_panel = a_panel + ptrdiff(MB) * KB;
  T* const c_block = b_panel + ptrdiff(KB) * NB;
  T* const fringe1 = c_block + ptrdiff(MB) * NB;
  T* const fringe2 = fringe1 + 3 * (ta ? KB : MB);
  T* const c_row_strip = fringe2 + 3 * (tb ? NB : KB);
  T* const c_col_strip = c_row_strip + 3 * NB;
  T* const c_corner = c_col_strip + 3 * MB;
  T* const a_depth_strip = fringe1;  // A as stored: A(ii.., k_main+1..k)
  T* const a_row_strip = fringe1;    // A transposed: A(kk.., m_main+1..m)
  T* const b_col_strip = fringe2;    // B as stored: alpha * B(kk.., n_main+1..n)
  T* const b_depth_strip = fringe2;  // B transposed: alpha * B(jj.., k_main+1..k)
  const i32 lda_panel = ta ? KB : MB, ldb_panel = tb ? NB : KB;

  // Caller's A and B by position in op(A) (row i, depth p) and op(B) (depth p, column j),
  // 1-based; C by its own position.
  auto A = [&](i32 i, i32 p) {
    return ta ? a + at(p - 1, i - 1, *lda) : a + at(i - 1, p - 1, *lda);
  };
  auto B = [&](i32 p, i32 j) {
    return tb ? b + at(j - 1, p - 1, *ldb) : b + at(p - 1, j - 1, *ldb);
  };
  auto C = [&](i32 i, i32 j) { return c + at(i - 1, j - 1, *ldc); };

  const bool direct = current_variants() != nullptr;
  i32 ib = 0, jb = 0, kb = 0;

  // No depth left over and SIMD kernels: the main part takes the same sums with fewer passes
  // over memory. C(1:m_main, 1:n_main) takes beta*C in place, exactly as c_block would (zeros
  // without reading C when beta is 0), then every depth block adds its terms in place, in
  // increasing depth, over all rows at once. The block loops below then do only the strips and
  // the corner.
  const bool in_place = direct && kr == 0;
  if (in_place) {
    if (be != T(1))
      for (i32 j = 1; j <= n_main; ++j) {
        T* col = C(1, j);
        for (i32 i = 0; i < m_main; ++i) col[i] = be == T(0) ? T(0) : col[i] * be;
      }
    // B times alpha (rounded as staging rounds it) is packed, widened to double, at the start of
    // the work array, once for all rows. REAL(8) sums pass from one depth block to the next
    // unrounded, so those blocks may be as deep as the kernels take.
    const variant_table* vt = current_variants();
    double* const bp = reinterpret_cast<double*>(a_panel);
    const i32 depth = rt.single ? KB : fast::kMaxDepth;
    for (i32 jj = 1; jj <= n_main; jj += NB) {
      jb = NB < n_main - jj + 1 ? NB : n_main - jj + 1;
      for (i32 kk = 1; kk <= k; kk += depth) {
        kb = depth < k - kk + 1 ? depth : k - kk + 1;
        pack_b(kb, jb, B(kk, jj), *ldb, tb, al, al != T(1), bp, vt->real_nr);
        if constexpr (sizeof(T) == 8)
          vt->dp(m_main, jb, kb, A(1, kk), *lda, ta, bp, C(1, jj), *ldc);
        else
          vt->sp(m_main, jb, kb, A(1, kk), *lda, ta, bp, C(1, jj), *ldc);
      }
    }
    if (mr == 0 && nr == 0) return;
  }

  const i32 *pmr = &mr, *pnr = &nr, *pkr = &kr;
  int corner_pending = 1;
  int col_strip_pending = nr != 0;
  int row_strip_pending = mr != 0;
  if (mr != 0 && nr != 0) rt.stage(c_corner, 3, C(m_main + 1, n_main + 1), *ldc, mr, nr, beta);

  for (i32 jj = 1; jj <= n_main; jj += NB) {
    jb = NB < n_main - jj + 1 ? NB : n_main - jj + 1;
    if (mr > 0) {
      rt.stage(c_row_strip, 3, C(m_main + 1, jj), *ldc, mr, jb, beta);
      row_strip_pending = 1;
    }
    for (i32 ii = 1; ii <= m_main; ii += MB) {
      ib = MB < m_main - ii + 1 ? MB : m_main - ii + 1;
      if (in_place && !col_strip_pending && !row_strip_pending) break;
      if (!in_place) rt.stage(c_block, MB, C(ii, jj), *ldc, ib, jb, beta);
      if (col_strip_pending) rt.stage(c_col_strip, MB, C(ii, n_main + 1), *ldc, ib, nr, beta);

      // Depth fringe of the main block and of the column strip: A as stored goes through
      // a_depth_strip, B transposed through b_depth_strip (times alpha).
      const T* fa = nullptr;
      const i32* flda = lda;
      if (kr != 0) {
        if (ta) {
          fa = A(ii, k_main + 1);
        } else {
          rt.stage(a_depth_strip, MB, A(ii, k_main + 1), *lda, ib, kr, &one);
          fa = a_depth_strip;
          flda = &MB;
        }
        if (tb) {
          rt.stage(b_depth_strip, NB, B(k_main + 1, jj), *ldb, jb, kr, alpha);
          clean(&ib, &jb, pkr, &one, fa, flda, b_depth_strip, &NB, &one, c_block, &MB);
        } else {
          clean(&ib, &jb, pkr, alpha, fa, flda, B(k_main + 1, jj), ldb, &one, c_block, &MB);
        }
        if (col_strip_pending)
          clean(&ib, pnr, pkr, alpha, fa, flda, B(k_main + 1, n_main + 1), ldb, &one, c_col_strip,
                &MB);
      }

      for (i32 kk = 1; kk <= k_main; kk += KB) {
        kb = KB < k_main - kk + 1 ? KB : k_main - kk + 1;
        // The SIMD kernels copy their operands themselves: where no fringe step reads a panel
        // and its factor is one (which changes no value), they take A or B in place.
        const bool stage_a = !direct || col_strip_pending;
        const bool stage_b =
            in_place ? row_strip_pending != 0 : !direct || row_strip_pending || al != T(1);
        if (stage_a) {
          if (ta)
            rt.stage(a_panel, KB, A(ii, kk), *lda, kb, ib, &one);
          else
            rt.stage(a_panel, MB, A(ii, kk), *lda, ib, kb, &one);
        }
        if (stage_b) {
          if (tb)
            rt.stage(b_panel, NB, B(kk, jj), *ldb, jb, kb, alpha);
          else
            rt.stage(b_panel, KB, B(kk, jj), *ldb, kb, jb, alpha);
        }
        if (!in_place)
          rt.kernel[cs](ib, jb, kb, stage_a ? a_panel : A(ii, kk), stage_a ? lda_panel : *lda,
                        stage_b ? b_panel : B(kk, jj), stage_b ? ldb_panel : *ldb, c_block, MB,
                        C(ii, jj), kk + kb - 1 >= k_main ? *ldc : 0);

        // This depth block's share of the strips: B transposed is read in place (times
        // alpha in the clean-up kernel), B as stored through b_col_strip; A transposed goes
        // through a_row_strip, A as stored is read in place.
        const T* sb = B(kk, n_main + 1);
        const i32* sldb = ldb;
        const T* salpha = alpha;
        if (col_strip_pending) {
          if (!tb) {
            rt.stage(b_col_strip, KB, sb, *ldb, kb, nr, alpha);
            sb = b_col_strip;
            sldb = &KB;
            salpha = &one;
          }
          clean(&ib, pnr, &kb, salpha, a_panel, &lda_panel, sb, sldb, &one, c_col_strip, &MB);
        }
        if (row_strip_pending) {
          const T* sa = A(m_main + 1, kk);
          const i32* slda = lda;
          if (ta) {
            rt.stage(a_row_strip, KB, sa, *lda, kb, mr, &one);
            sa = a_row_strip;
            slda = &KB;
          }
          clean(pmr, &jb, &kb, &one, sa, slda, b_panel, &ldb_panel, &one, c_row_strip, &three);
          if (col_strip_pending)
            clean(pmr, pnr, &kb, salpha, sa, slda, sb, sldb, &one, c_corner, &three);
        }
      }

      if (col_strip_pending) rt.back(C(ii, n_main + 1), *ldc, c_col_strip, MB, ib, nr);
      if (corner_pending && row_strip_pending && col_strip_pending) {
        if (kr != 0)
          clean(pmr, pnr, pkr, alpha, A(m_main + 1, k_main + 1), lda, B(k_main + 1, n_main + 1),
                ldb, &one, c_corner, &three);
        rt.back(C(m_main + 1, n_main + 1), *ldc, c_corner, 3, mr, nr);
        corner_pending = 0;
      }
      if (row_strip_pending) {
        if (kr != 0) {
          if (tb)
            clean(pmr, &jb, pkr, &one, A(m_main + 1, k_main + 1), lda, b_depth_strip, &NB, &one,
                  c_row_strip, &three);
          else
            clean(pmr, &jb, pkr, alpha, A(m_main + 1, k_main + 1), lda, B(k_main + 1, jj), ldb,
                  &one, c_row_strip, &three);
        }
        rt.back(C(m_main + 1, jj), *ldc, c_row_strip, 3, mr, jb);
        row_strip_pending = 0;
      }
    }
    col_strip_pending = 0;
  }
}

}  // namespace yla::gemm
