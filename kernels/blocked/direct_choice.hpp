// Where a GEMM takes the unstaged path (direct_gemm.hpp) instead of the blocked driver.
//
// The one choice for the four precisions: products whose rows and columns the blocked driver
// covers with its register-block kernels alone, on a level with the SIMD kernels, where reading
// the operands in place beats packing them. Both paths give the same bits.
#pragma once

#include <type_traits>

#include "kernels/blocked/direct_gemm.hpp"
#include "kernels/blocked/simd_tables.hpp"
#include "kernels/chip/chip_parameters.hpp"

namespace yla::blocked::direct {

// The form of op(X) for a letter 'n', 't' or 'c'.
inline int form_of(char l) {
  return l == 'n' ? kN : l == 't' ? kT : kC;
}

// Computes C := alpha op(A) op(B) + beta C on the unstaged path with the kernels of the call's
// level where it applies (a part it leaves to the blocked driver runs at that level too), and
// returns true; false where the blocked driver is to run. The letters are 'n', 't' or 'c', alpha
// and k are not zero.
//
// REAL(8) and REAL(4): m and n multiples of 4. Every REAL(8) depth not a multiple of 4 takes it,
// but that of a large product whose depth fringe the driver takes in its first depth block (B
// transposed, or alpha one or minus one): of the other large products it takes the fringe, and
// hands the rest to the driver, which would stage the fringe in a pass of its own. REAL(4) sums
// are rounded to single precision where the driver's depth blocks end (at least 192 deep in every
// case and tier: a product no deeper is one block).
// COMPLEX(8): m and n even. COMPLEX(4): m, n and k even, without a depth step left over: the
// driver computes such a product in place, its sums rounded once per depth block (at least 120
// deep in every case and tier).
// Inline, so that a small product passes one frame on its way to the tiles.
template <class T>
[[gnu::always_inline]] inline bool take(isa::level level, char la, char lb, i32 m, i32 n, i32 k,
                                        T alpha, const T* a, i32 lda, const T* b, i32 ldb, T beta,
                                        T* c, i32 ldc) {
  const variant_table* vt = variants_at(level);
  if constexpr (std::is_same_v<T, c16>) {
    if (m < 4 || n < 4 || k < 4 || ((m | n) & 1) != 0 || vt == nullptr) return false;
    return vt->zd(form_of(la), form_of(lb), m, n, k, a, lda, b, ldb, alpha, beta, c, ldc, level);
  } else if constexpr (std::is_same_v<T, c8>) {
    if (m < 4 || n < 4 || k < 4 || ((m | n | k) & 1) != 0 || vt == nullptr) return false;
    const i32 depth =
        k <= 120
            ? k
            : clip(complex_blocks(true, lb == 'n', __f___qv_zhr_get_chip_cache_()), m, n, k, 2).kb;
    return vt->cd(form_of(la), form_of(lb), m, n, k, a, lda, b, ldb, alpha, beta, c, ldc, depth);
  } else {
    constexpr bool single = sizeof(T) == 4;
    if (m < 4 || n < 4 || k < 4 || ((m | n) & 3) != 0) return false;
    const bool ta = la != 'n', tb = lb != 'n';
    if ((k & 3) != 0 && single) return false;
    if (vt == nullptr) return false;
#if defined(__x86_64__)
    const bool wide = vt == &avx512_variants;
#else
    const bool wide = false;
#endif
    if (((k & 3) == 0 || folds_depth_fringe(tb, alpha)) &&
        !worth_it(m, n, k, real_thin<T>(tb, wide)))
      return false;
#if defined(__x86_64__)
    // Four rows fill an AVX2 vector, where they take half an AVX-512 one under a mask: the AVX2
    // tiles are the faster there (every level gives the same bits). A product computed swapped
    // takes its vectors along the columns. REAL(8) AVX-512 tiles of four rows hold two columns
    // to a vector and are the faster over 16 columns or more (32 with op(A) transposed, which
    // they read from a copy); with B as stored, the AVX-512 path computes four rows swapped from
    // B's columns turned in registers (real_four, with alpha one or a depth that is a multiple
    // of 4), the faster at every width but four with A as stored.
    const bool swap = swapped<T>(ta, tb, m, n);
    const bool turned = four_turned(m, n, ta, tb, k, alpha);
    if ((swap ? n : m) == 4 && (single || swap || (!turned && n < (ta ? 32 : 16))) && wide)
      vt = &avx2_variants;
#endif
    if constexpr (single)
      vt->ds(
          m, n, k, a, lda, ta, b, ldb, tb, alpha, beta, c, ldc,
          k <= 192
              ? k
              : clip(real_blocks(true, 2 * ta + tb, __f___qv_zhr_get_chip_cache_()), m, n, k, 4).kb,
          level);
    else
      vt->dd(m, n, k, a, lda, ta, b, ldb, tb, alpha, beta, c, ldc, kDepth, level);
    return true;
  }
}

}  // namespace yla::blocked::direct
